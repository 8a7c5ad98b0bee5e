/*
 * Builds the constant scale tables that meters draw from. For a scale there is an array of marks,
 * whose dB positions the M macro turns into power ratios, and a descriptor that points at that
 * array and adds its kind, mark count, limits, constant and name. The values come from std::pow,
 * so they are filled in during static initialisation, top to bottom: the constants first, then the
 * arrays, then the descriptors that use them. The header must stay included, because its extern
 * declarations give these const objects external linkage.
 */
#include "widgets/QVMeterScale.h"

#include <cmath>

namespace {

// A level of d dB: 10^(d/10) in double precision.
double Power(int dB) { return std::pow(10.0, dB / 10.0); }

// The scale constant of every scale but "UK PPM" and "EBU PPM".
const double kStandardConstant = std::pow(10.0, -0.857);
// About 0.0666, against about 0.139 for the standard constant.
const double kBritishConstant = std::pow(10.0, -1.1764705882);

}  // namespace

// A plain number that is not computed from the tables, so adding or dropping a named scale means
// changing it by hand.
const SInt32 gNumMeterTypes = 10;
// Compared with a run of consecutive full-scale samples, not with a total.
const SInt32 gNumCCSInClipThreshold = 3;

// A mark at d dB, narrowed to f32.
#define M(dB, label) \
  { float(Power(dB)), label }

// Steps of 3 dB down to -12, then of 6 dB. Levels are power ratios, so the -6 mark is 10^-0.6,
// about 0.251, and not the 0.5 of an amplitude ratio.
const QVMeterScaleTick vxoDigital_PPM[12] = {
    M(0, "0"), M(-3, "-3"), M(-6, "-6"), M(-9, "-9"),
    M(-12, "-12"), M(-18, "-18"), M(-24, "-24"), M(-30, "-30"),
    M(-36, "-36"), M(-42, "-42"), M(-48, "-48"), M(-54, "-54"),
};

// Starts above full scale: the +10 mark has the level 10.0. The empty labels keep 3 dB lines
// between the labelled ones.
const QVMeterScaleTick faderFive_dB_PPM[17] = {
    M(10, "10"), M(9, ""), M(6, "6"), M(3, ""),
    M(0, "0"), M(-3, ""), M(-6, "-6"), M(-9, ""),
    M(-12, "-12"), M(-18, "-18"), M(-24, "-24"), M(-30, "-30"),
    M(-36, "-36"), M(-42, "-42"), M(-48, "-48"), M(-54, "-54"),
    M(-60, "-60"),
};

// Marks 1 dB apart down to -20, labelled at multiples of 5, then 5 dB apart to -40 and 10 dB apart
// to -60.
const QVMeterScaleTick Digital_PPM[27] = {
    M(0, "0"), M(-1, ""), M(-2, ""), M(-3, ""),
    M(-4, ""), M(-5, "-5"), M(-6, ""), M(-7, ""),
    M(-8, ""), M(-9, ""), M(-10, "-10"), M(-11, ""),
    M(-12, ""), M(-13, ""), M(-14, ""), M(-15, "-15"),
    M(-16, ""), M(-17, ""), M(-18, ""), M(-19, ""),
    M(-20, "-20"), M(-25, "-25"), M(-30, "-30"), M(-35, "-35"),
    M(-40, "-40"), M(-50, "-50"), M(-60, "-60"),
};

// Labels are step numbers, not dB: one step is 4 dB and "4" sits at the reference level.
const QVMeterScaleTick UK_PPM[7] = {
    M(12, "7"), M(8, "6"), M(4, "5"), M(0, "4"),
    M(-4, "3"), M(-8, "2"), M(-12, "1"),
};

// The same seven levels as UK_PPM, labelled in dB around "Test" at the reference.
const QVMeterScaleTick EBU_PPM[7] = {
    M(12, "12"), M(8, "8"), M(4, "4"), M(0, "Test"),
    M(-4, "-4"), M(-8, "-8"), M(-12, "-12"),
};

// A numeric label is the mark's dB minus 8: the mark at 12 reads "4" and the one at -4 reads
// "-12". "Test" takes the place of -8.
const QVMeterScaleTick IEEE_PPM[15] = {
    M(14, ""), M(12, "4"), M(10, ""), M(8, "0"),
    M(6, ""), M(4, "-4"), M(2, ""), M(0, "Test"),
    M(-2, ""), M(-4, "-12"), M(-6, ""), M(-8, "-16"),
    M(-10, ""), M(-12, "-20"), M(-14, ""),
};

// A label is the mark's dB minus 5, so "0" stands 5 dB above the reference level.
const QVMeterScaleTick IEEE_VU[13] = {
    M(8, "3"), M(7, ""), M(6, ""), M(5, "0"),
    M(4, ""), M(3, ""), M(2, "-3"), M(0, "-5"),
    M(-2, "-7"), M(-5, "-10"), M(-10, ""), M(-15, "-20"),
    M(-18, ""),
};

// A label is the mark's dB minus 6: 6 reads "0" and -44 reads "-50". Spacing widens from 1 dB to 5
// dB below -4.
const QVMeterScaleTick DIN_PPM[23] = {
    M(11, "5"), M(10, ""), M(9, ""), M(8, ""),
    M(7, ""), M(6, "0"), M(5, ""), M(4, ""),
    M(3, ""), M(2, ""), M(1, "-5"), M(0, ""),
    M(-1, ""), M(-2, ""), M(-4, "-10"), M(-9, ""),
    M(-14, "-20"), M(-19, ""), M(-24, "-30"), M(-29, ""),
    M(-34, "-40"), M(-39, ""), M(-44, "-50"),
};

// Even 3 dB steps with numeric labels 6 dB below the mark's own value, so 18 reads "12" and "Test"
// stands where 0 would.
const QVMeterScaleTick NORDIC_PPM[19] = {
    M(18, "12"), M(15, ""), M(12, "6"), M(9, ""),
    M(6, "Test"), M(3, ""), M(0, "-6"), M(-3, ""),
    M(-6, "-12"), M(-9, ""), M(-12, "-18"), M(-15, ""),
    M(-18, "-24"), M(-21, ""), M(-24, "-30"), M(-27, ""),
    M(-30, "-36"), M(-33, ""), M(-36, "-42"),
};

// Levels count down from full scale while labels count from the scale's own zero 12 dB lower, so
// -72 reads "-60". Measured from that zero, marks are 1 dB apart to -20, 2 dB to -30, 5 dB to -50,
// then one at -60.
const QVMeterScaleTick K12[43] = {
    M(0, "+12"), M(-1, ""), M(-2, ""), M(-3, ""),
    M(-4, ""), M(-5, ""), M(-6, ""), M(-7, ""),
    M(-8, ""), M(-9, ""), M(-10, ""), M(-11, ""),
    M(-12, "0"), M(-13, ""), M(-14, ""), M(-15, ""),
    M(-16, ""), M(-17, ""), M(-18, ""), M(-19, ""),
    M(-20, ""), M(-21, ""), M(-22, ""), M(-23, ""),
    M(-24, ""), M(-25, ""), M(-26, ""), M(-27, ""),
    M(-28, ""), M(-29, ""), M(-30, ""), M(-31, ""),
    M(-32, ""), M(-34, ""), M(-36, ""), M(-38, ""),
    M(-40, ""), M(-42, ""), M(-47, ""), M(-52, ""),
    M(-57, ""), M(-62, ""), M(-72, "-60"),
};

// The spacing of K12 with the zero at -14, which adds two 1 dB marks above it.
const QVMeterScaleTick K14[45] = {
    M(0, "+14"), M(-1, ""), M(-2, ""), M(-3, ""),
    M(-4, ""), M(-5, ""), M(-6, ""), M(-7, ""),
    M(-8, ""), M(-9, ""), M(-10, ""), M(-11, ""),
    M(-12, ""), M(-13, ""), M(-14, "0"), M(-15, ""),
    M(-16, ""), M(-17, ""), M(-18, ""), M(-19, ""),
    M(-20, ""), M(-21, ""), M(-22, ""), M(-23, ""),
    M(-24, ""), M(-25, ""), M(-26, ""), M(-27, ""),
    M(-28, ""), M(-29, ""), M(-30, ""), M(-31, ""),
    M(-32, ""), M(-33, ""), M(-34, ""), M(-36, ""),
    M(-38, ""), M(-40, ""), M(-42, ""), M(-44, ""),
    M(-49, ""), M(-54, ""), M(-59, ""), M(-64, ""),
    M(-74, "-60"),
};

// The spacing of K12 with the zero at -20; the last mark, -80, reads "-60".
const QVMeterScaleTick K20[51] = {
    M(0, "+20"), M(-1, ""), M(-2, ""), M(-3, ""),
    M(-4, ""), M(-5, ""), M(-6, ""), M(-7, ""),
    M(-8, ""), M(-9, ""), M(-10, ""), M(-11, ""),
    M(-12, ""), M(-13, ""), M(-14, ""), M(-15, ""),
    M(-16, ""), M(-17, ""), M(-18, ""), M(-19, ""),
    M(-20, "0"), M(-21, ""), M(-22, ""), M(-23, ""),
    M(-24, ""), M(-25, ""), M(-26, ""), M(-27, ""),
    M(-28, ""), M(-29, ""), M(-30, ""), M(-31, ""),
    M(-32, ""), M(-33, ""), M(-34, ""), M(-35, ""),
    M(-36, ""), M(-37, ""), M(-38, ""), M(-39, ""),
    M(-40, ""), M(-42, ""), M(-44, ""), M(-46, ""),
    M(-48, ""), M(-50, ""), M(-55, ""), M(-60, ""),
    M(-65, ""), M(-70, ""), M(-80, "-60"),
};

const QVMeterScaleTick Five_dB_PPM[13] = {
    M(0, "0"), M(-5, ""), M(-10, "-10"), M(-15, ""),
    M(-20, "-20"), M(-25, ""), M(-30, "-30"), M(-35, ""),
    M(-40, "-40"), M(-45, ""), M(-50, "-50"), M(-55, ""),
    M(-60, "-60"),
};

#undef M

// The count is written out and must equal the array's length, since the descriptor holds a bare
// pointer. The minimum is set separately from the marks: here it is -60 dB, while the lowest mark
// is at -54.
const QVMeterScale vxoDigital_PPM_Meter = {vxoDigital_PPM, kQVDigitalFullScale, 12, Power(0), Power(-60),
                                           kStandardConstant, "VXO Front Panel"};
const QVMeterScale faderFive_dB_PPM_Meter = {faderFive_dB_PPM, kQVDigitalFullScale, 17, Power(0), Power(-60),
                                             kStandardConstant, "Fader Digital PPM"};
const QVMeterScale Digital_PPM_Meter = {Digital_PPM, kQVDigitalFullScale, 27, Power(0), Power(-60),
                                        kStandardConstant, "Digital PPM"};
// The limits lie 2 dB beyond the end marks at 12 and -12.
const QVMeterScale UK_PPM_Meter = {UK_PPM, kQVRelativeScale, 7, Power(14), Power(-14), kBritishConstant, "UK PPM"};
const QVMeterScale EBU_PPM_Meter = {EBU_PPM, kQVRelativeScale, 7, Power(14), Power(-14), kBritishConstant, "EBU PPM"};
const QVMeterScale IEEE_PPM_Meter = {IEEE_PPM, kQVRelativeScale, 15, Power(16), Power(-16), kStandardConstant,
                                     "IEEE PPM"};
const QVMeterScale IEEE_VU_Meter = {IEEE_VU, kQVRelativeScale, 13, Power(8), Power(-18), kStandardConstant,
                                    "IEEE VU"};
const QVMeterScale DIN_PPM_Meter = {DIN_PPM, kQVRelativeScale, 23, Power(11), Power(-44), kStandardConstant,
                                    "DIN PPM"};
const QVMeterScale NORDIC_PPM_Meter = {NORDIC_PPM, kQVRelativeScale, 19, Power(18), Power(-36), kStandardConstant,
                                       "Nordic PPM"};
const QVMeterScale K12_Meter = {K12, kQVKSystemScale, 43, Power(12), Power(-72), kStandardConstant, "K12"};
const QVMeterScale K14_Meter = {K14, kQVKSystemScale, 45, Power(14), Power(-74), kStandardConstant, "K14"};
const QVMeterScale K20_Meter = {K20, kQVKSystemScale, 51, Power(20), Power(-80), kStandardConstant, "K20"};
const QVMeterScale Five_dB_PPM_Meter = {Five_dB_PPM, kQVDigitalFullScale, 13, Power(0), Power(-60),
                                        kStandardConstant, "Digital PPM"};

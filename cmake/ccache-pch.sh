#!/bin/sh
# The compiler launcher of what makes or uses the test programs' precompiled
# header: ccache with the sloppiness it needs for precompiled headers.
#
#   ccache-pch.sh SOURCE_ROOT BUILD_ROOT CCACHE COMPILER ARGS...
#
# A precompiled header's bytes name the tree it was made in, so ccache,
# which hashes them into every compile that uses the header, would never
# reuse across trees what was compiled against one. After making one, this
# writes beside it (HEADER.sum) the digest of what it was made from: the
# arguments and every file it read, with the tree's own folders taken out.
# ccache hashes that file in the header's place (pch_external_checksum).
set -u
src=$1
bin=$2
shift 2

# Clang's use of the header, as CMake writes it ("-Xclang -include-pch
# -Xclang PCH -Xclang -include -Xclang HEADER"), names the tree in a form
# ccache does not make relative to its base folder; "-include-pch PCH"
# alone means the same (the header's second inclusion is empty).
n=$#
i=0
pch=
while [ "$i" -lt "$n" ]; do
  a=$1
  shift
  i=$((i + 1))
  if [ "$a" = -Xclang ] && [ "$i" -le $((n - 3)) ] && [ "$2" = -Xclang ]; then
    case $1 in
      -include-pch)
        pch=$3
        set -- "$@" -include-pch "$3"
        shift 3
        i=$((i + 3))
        continue
        ;;
      -include)
        if [ -n "$pch" ] && [ "$3.pch" = "$pch" ]; then
          shift 3
          i=$((i + 3))
          continue
        fi
        ;;
    esac
  fi
  set -- "$@" "$a"
done

CCACHE_SLOPPINESS=pch_defines,time_macros CCACHE_PCH_EXTSUM=true "$@" || exit

out=
deps=
prev=
for arg in "$@"; do
  case $prev in
    -o) out=$arg ;;
    -MF) deps=$arg ;;
  esac
  prev=$arg
done
case $out in
  *.pch | *.gch) ;;
  *) exit 0 ;;
esac
[ -n "$deps" ] && [ -f "$deps" ] || { rm -f "$out.sum"; exit 0; }

# The tree's own folders out of a text, the build folder first (it may lie
# inside the source folder).
strip() { sed -e "s#$bin#@BUILD@#g" -e "s#$src#@SOURCE@#g"; }
{
  printf '%s\n' "$@" | strip
  # The depfile: "TARGET: FILE FILE \" lines; every file it names, by its
  # bytes and its place.
  sed -e 's/\\$//' -e 's/^[^ ]*://' "$deps" | tr ' ' '\n' | grep -v '^$' | xargs sha256sum | strip
} | sha256sum >"$out.sum.new" && mv "$out.sum.new" "$out.sum"

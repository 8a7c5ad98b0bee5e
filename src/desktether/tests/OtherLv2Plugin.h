// Another plug-in's LV2 bundle beside VXODeskTether's, as on a machine with
// other plug-ins installed: its description only (no binary, so it cannot
// be loaded), a stereo effect whose URI sorts before ours, so that a host
// taking the first plug-in it lists would take it.
#pragma once

#include <filesystem>
#include <string>

#include "tests/support/VXOTestSupport.h"

namespace vxo::test {

inline constexpr const char* kOtherLv2Uri = "urn:com.example.another";

inline void PlaceOtherLv2Bundle(const std::filesystem::path& lv2Folder) {
  const std::filesystem::path bundle = lv2Folder / "another.lv2";
  std::filesystem::create_directories(bundle);
  const std::string prefixes =
      "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
      "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
      "@prefix doap: <http://usefulinc.com/ns/doap#> .\n";
  const std::string uri = std::string("<") + kOtherLv2Uri + ">";
  WriteFile((bundle / "manifest.ttl").string(),
            prefixes + uri + " a lv2:Plugin ; lv2:binary <another.so> ; rdfs:seeAlso <another.ttl> .\n");
  std::string ports;
  const char* kinds[] = {"lv2:InputPort", "lv2:InputPort", "lv2:OutputPort", "lv2:OutputPort"};
  for (int i = 0; i < 4; ++i)
    ports += std::string(i == 0 ? "  lv2:port " : " , ") + "[ a lv2:AudioPort , " + kinds[i] + " ; lv2:index " +
             std::to_string(i) + " ; lv2:symbol \"p" + std::to_string(i) + "\" ; lv2:name \"P" +
             std::to_string(i) + "\" ]";
  WriteFile((bundle / "another.ttl").string(),
            prefixes + uri + " a lv2:Plugin , lv2:EffectPlugin ;\n  doap:name \"Another\" ;\n" + ports + " .\n");
}

}  // namespace vxo::test

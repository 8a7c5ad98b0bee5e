// The image buttons', knobs' and logos' resources as resource text: the
// colour switches ('Swtc' 4105-4109), the drawn knob's frames ('IndF' 4104,
// 'IndC' 4150-4179), the magnifiers and the logos.
#pragma once

#include <string>

std::string ButtonArtText();

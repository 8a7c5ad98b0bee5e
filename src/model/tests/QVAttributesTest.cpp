#include "model/QVAttributes.h"
#include <gtest/gtest.h>

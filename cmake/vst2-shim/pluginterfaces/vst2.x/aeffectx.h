// Everything lives in aeffect.h; the framework includes both names.
#pragma once
#include "aeffect.h"

// The settings store holds the two infra-red key mappings.
#pragma once

#include "dialogs/ir_profiles.h"

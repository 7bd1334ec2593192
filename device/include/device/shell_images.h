#pragma once

#include <device/types.h>

// Everything the emulated device offers a program, in one include.
#pragma once

#include <device/audio.h>
#include <device/com.h>
#include <device/contacts.h>
#include <device/ddraw.h>
#include <device/dshow.h>
#include <device/files.h>
#include <device/gdi.h>
#include <device/imaging.h>
#include <device/led.h>
#include <device/oleauto.h>
#include <device/registry.h>
#include <device/shell_execute.h>
#include <device/shell_images.h>
#include <device/types.h>
#include <device/window.h>

// The virtual host of the fuzz targets.
#pragma once

#include "platform/virtual_platform.h"

namespace rkora::fuzz {

using FuzzHost = VirtualHost;

}  // namespace rkora::fuzz

#include "sound/adpcm.h"

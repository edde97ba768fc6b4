#include "platform/MpvPlayer.h"

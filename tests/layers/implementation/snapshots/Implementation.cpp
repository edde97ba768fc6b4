#include "platform/mpv/MpvPlayer.h"

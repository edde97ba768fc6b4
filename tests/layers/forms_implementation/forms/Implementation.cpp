#include "platform/desktop/WindowSystem.h"

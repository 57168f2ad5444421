/*
 * Sends each wait scope's start and end to the one installed handler, if any.
 */
#include "UUserWait.h"

namespace {

TUserWait::THandler g_handler = nullptr;

} // namespace

TUserWait::TUserWait() {
    if (g_handler)
        g_handler(true);
}

TUserWait::~TUserWait() {
    if (g_handler)
        g_handler(false);
}

void TUserWait::SetHandler(THandler handler) {
    g_handler = handler;
}

/*
 * Holds the installed dialogs in one function-local static, made on first use.
 */
#include "client/explorer/TwUserDialogs.h"

TwUserDialogs& TwUserDialogs::Get() {
    static TwUserDialogs installed;
    return installed;
}

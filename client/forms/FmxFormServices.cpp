/*
 * Keeps the one services pointer that all forms share; it is null until Install sets it.
 */
#include "client/forms/FmxFormServices.h"

namespace {

FmxFormServices* gServices = nullptr;  // GUI thread only

}  // namespace

void FmxFormServices::Install(FmxFormServices* services) {
    gServices = services;
}

FmxFormServices* FmxFormServices::Get() {
    return gServices;
}

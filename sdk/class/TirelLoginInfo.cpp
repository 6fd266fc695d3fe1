#include <tirel/sdk/class/TirelLoginInfo.h>

namespace tirel {

TirelLoginInfo& TirelLoginInfo::getInstance() {
    static TirelLoginInfo* const instance = new TirelLoginInfo();  // never destroyed: read until the process ends
    return *instance;
}

}  // namespace tirel

/*
 * Ends event dispatch as a provider is destroyed, after derived destructors have run.
 */
#include "logic/account/context/record_cache_provider.h"

namespace Logic {

IRecordCacheProvider::~IRecordCacheProvider() {
    CloseDispatcher();
}

}  // namespace Logic

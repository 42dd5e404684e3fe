/*
 * Takes an update from question to start in three jobs that hand nothing to each other here: their
 * events carry the results, and a later job gets its package name or path through its constructor.
 * The check and the download both go through the manifest lookup and version comparison at the
 * top, where a missing record or package ends as an exception. The install job has no such lookup;
 * it catches the failures of the start itself and fires the matching event.
 */
#include "logic/account/jobs/update_jobs.h"

#include "core/format.h"
#include "core/log/logger.h"
#include "interop/ops/manifest.h"
#include "logic/account/context/record_cache_provider.h"
#include "logic/events/events.h"
#include "logic/store/update_package.h"

namespace Logic {

namespace {

// The manifest's record of the package; throws when the manifest has none.
std::shared_ptr<Interop::ManifestItem> FindPackage(const std::wstring& package) {
    const std::shared_ptr<Interop::Manifest> manifest = Interop::GetManifestRequest().Invoke();
    if (!manifest || manifest->items.empty()) {
        throw core::invalid_operation_exception(
            "No application records are found in the manifest.");
    }
    std::shared_ptr<Interop::ManifestItem> item = manifest->FindItem(package);
    if (!item) {
        throw core::invalid_operation_exception(core::wide_to_utf8(
            L"No application record: '" + package + L"' was found in the manifest."));
    }
    // Never null here, so both callers dereference the result unchecked.
    return item;
}

// Compared with the running program's own version; an unknown one throws, so nothing is offered.
bool IsNewerThanInstalled(const Interop::ManifestItem& item) {
    return UpdateCheckIOReq::IsNewerVersion(core::parse_version(item.version),
                                            GetInstalledVersion());
}

}  // namespace

UpdateCheckIOReq::UpdateCheckIOReq(const std::shared_ptr<IRecordCacheProvider>& provider)
    : IONetReq(provider, JobKind::UpdateCheck) {}

bool UpdateCheckIOReq::IsNewerVersion(const core::version_numbers& offered,
                                      const core::version_numbers& installed) {
    return offered > installed;
}

bool UpdateCheckIOReq::DoWork(IRecordCacheProvider& provider) {
    const auto item = FindPackage(UpdatePackageName);
    const bool newer = IsNewerThanInstalled(*item);
    // An up-to-date program is still a successful check, with `newer` false. The mandatory mark is
    // passed as the manifest has it even then, so it means nothing without `newer`.
    provider.FireWithFlag(Event::UpdateCheckSucceeded(UpdatePackageName, newer, item->mandatory),
                          IsAutomatic);
    return true;
}

void UpdateCheckIOReq::RaiseFailed(IRecordCacheProvider& provider, const std::wstring& /*text*/) {
    provider.FireWithFlag(Event::UpdateCheckFailed(), IsAutomatic);
}

UpdateDownloadIOReq::UpdateDownloadIOReq(const std::shared_ptr<IRecordCacheProvider>& provider,
                                         std::wstring package)
    : IONetReq(provider, JobKind::UpdateDownload), Package(std::move(package)) {}

// The manifest is asked anew rather than relying on an earlier check, so a package withdrawn or no
// longer newer by now is refused before any download begins.
bool UpdateDownloadIOReq::DoWork(IRecordCacheProvider& provider) {
    // Only a package that the manifest offers as newer than this program is fetched.
    if (!IsNewerThanInstalled(*FindPackage(Package))) {
        throw core::invalid_operation_exception(
            "The offered update is not newer than the installed version.");
    }
    const std::wstring path =
        DownloadUpdatePackage(Package, [&provider](const std::wstring& local) {
            provider.Fire(Event::UpdateDownloadStarted(local));
        });
    // Reached only when the download returned a path; if it throws, a started event may already
    // have gone out without this one following.
    provider.Fire(Event::UpdateDownloadSucceeded(path));
    return true;
}

void UpdateDownloadIOReq::RaiseFailed(IRecordCacheProvider& provider,
                                      const std::wstring& /*text*/) {
    provider.Fire(Event::UpdateDownloadFailed());
}

void UpdateDownloadIOReq::LogError(const std::wstring& text) {
    core::log::write(
        GetSettings().ErrorSeverity,
        core::format(L"UpdateDownloadIOReq (Package: %s), Execute: '%s'", Package, text));
}

UpdateInstallIOReq::UpdateInstallIOReq(const std::shared_ptr<IRecordCacheProvider>& provider,
                                       std::wstring install)
    : Provider(provider), Install(std::move(install)) {}

bool UpdateInstallIOReq::DoExecute() {
    // The job holds the provider weakly, so waiting does not keep it alive; this lock keeps it
    // until the last event is fired. With the provider gone or closed, nothing is started and no
    // event is fired.
    const std::shared_ptr<IRecordCacheProvider> provider = Provider.lock();
    if (!provider || provider->IsClosed()) {
        return false;
    }
    try {
        StartUpdatePackage(Install);
    } catch (...) {
        LogError(CurrentFailureText());
        provider->Fire(Event::UpdateInstallFailed(Install));
        return false;
    }
    // Outside the try block, so an exception from this call cannot report a package already
    // started as a failed install.
    provider->Fire(Event::UpdateInstallSucceeded(Install));
    return true;
}

void UpdateInstallIOReq::LogExecuting() {
    core::log::write(4, L"Executing UpdateInstallIOReq...");
}

void UpdateInstallIOReq::LogError(const std::wstring& text) {
    core::log::write(
        1, core::format(L"UpdateInstallIOReq (Install: %s), Execute: '%s'", Install, text));
}

}  // namespace Logic

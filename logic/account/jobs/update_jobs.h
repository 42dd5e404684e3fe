#pragma once
// The update jobs: UpdateCheckIOReq reads the download endpoint's manifest and tells whether it
// offers a newer version of the program than the one recorded; UpdateDownloadIOReq fetches an
// offered, newer package with its signature into a private folder and checks it;
// UpdateInstallIOReq checks the downloaded package again and starts it from the checked file
// (logic/store/update_package.h). They only report, through their events; the client decides what
// follows. Each runs on the thread that runs it; failures become their failure events.
#include <memory>
#include <string>

#include "core/version.h"
#include "logic/account/jobs/io_net_req.h"

namespace Logic {

// The manifest record and package of the program.
inline constexpr wchar_t UpdatePackageName[] = L"Lumivale.exe";

// Reads the manifest and tells whether it offers a newer program.
class UpdateCheckIOReq : public IONetReq {
public:
    explicit UpdateCheckIOReq(const std::shared_ptr<IRecordCacheProvider>& provider);

    // The four parts compared in order as signed numbers; equal versions are not newer.
    static bool IsNewerVersion(const core::version_numbers& offered,
                               const core::version_numbers& installed);

protected:
    bool DoWork(IRecordCacheProvider& provider) override;
    void RaiseFailed(IRecordCacheProvider& provider, const std::wstring& text) override;
};

// Fetches an offered package and its signature and checks them.
class UpdateDownloadIOReq : public IONetReq {
public:
    UpdateDownloadIOReq(const std::shared_ptr<IRecordCacheProvider>& provider,
                        std::wstring package);

    std::wstring Package;

protected:
    bool DoWork(IRecordCacheProvider& provider) override;
    void RaiseFailed(IRecordCacheProvider& provider, const std::wstring& text) override;
    void LogError(const std::wstring& text) override;
};

// Checks the downloaded package again and starts it; runs once.
class UpdateInstallIOReq : public IOReq {
public:
    UpdateInstallIOReq(const std::shared_ptr<IRecordCacheProvider>& provider, std::wstring install);

    std::weak_ptr<IRecordCacheProvider> Provider;
    std::wstring Install;

protected:
    bool DoExecute() override;
    void LogExecuting() override;
    void LogError(const std::wstring& text) override;
};

}  // namespace Logic

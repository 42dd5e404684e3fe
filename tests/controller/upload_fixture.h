#pragma once
// The base of the upload jobs' fixtures: the local test service, the imaging layer's scaler
// installed for the case and one recording provider. A case's queued jobs end before the provider
// lets its account go and the scaler is taken away. One case at a time, on the test's thread.
#include <memory>
#include <string>

#include "engine/graphics/image_services/image_scaler.h"
#include "logic/store/image_services.h"
#include "tests/controller/waiting_uploads.h"
#include "tests/support/queued_jobs.h"
#include "tests/support/recording_provider.h"
#include "tests/support/service_fixture.h"

namespace lumivale::test {

class UploadServiceTest : public ServiceEndpointsTest {
protected:
    void SetUp() override {
        ServiceEndpointsTest::SetUp();
        lumivale::imaging::InstallImageScaler();
    }
    void TearDown() override {
        WaitForQueuedJobs();
        provider->ResetUserContext();
        Logic::SetImageScaler({});
        ServiceEndpointsTest::TearDown();
    }

    // A JPEG of the seed's colours written into the test's home under the name.
    static std::wstring Photo(const std::string& name, unsigned seed) {
        return HomePhoto(name, seed);
    }

    std::shared_ptr<RecordingProvider> provider = RecordingProvider::Create();
};

}  // namespace lumivale::test

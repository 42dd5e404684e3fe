#pragma once
// Test pictures for the image processor: patterned images, JPEG bytes with a recorded
// orientation or a patched header, and a private folder per test.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <filesystem>
#include <string>

namespace Engine::Graphics::Imaging::testing {

// A picture with detail everywhere (so that JPEG data is not trivially small).
QImage DetailedImage(int width, int height);

QByteArray EncodeJpeg(const QImage& image, int quality = 95, bool progressive = false);

// The JPEG with an EXIF block that records the orientation (1-8) inserted after its start.
QByteArray WithOrientation(const QByteArray& jpeg, int orientation);

// The JPEG with the frame header's size replaced.
QByteArray WithDeclaredSize(QByteArray jpeg, int width, int height);

// The first value of the first quantisation table (8 for quality 75 with the standard tables).
int FirstQuantValue(const QByteArray& jpeg);

class ImageFolder : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::wstring Path(const std::string& name) const;
    void WriteBytes(const std::string& name, const QByteArray& bytes) const;
    QByteArray ReadBytes(const std::string& name) const;
    QImage ReadImage(const std::string& name) const;
    // Names of the folder's entries, sorted.
    std::vector<std::string> Entries() const;

    std::filesystem::path dir_;
};

}  // namespace Engine::Graphics::Imaging::testing

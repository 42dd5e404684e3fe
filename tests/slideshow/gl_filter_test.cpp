// The photo scenes over an account's playlist, drawn by the real renderer: an owner without photos
// is said in words, a filter change keeps the photo on screen until the new owner's arrives, and
// a photo that is gone leaves the screen at once, down to the words that no photo is left.
#include "tests/slideshow/gl_fixture.h"

namespace {

using namespace gl_test;

// Pixels of the photo's blue, and of white text, in the middle half of a frame.
std::pair<int, int> BlueAndWhite(const Render::FrameImage& frame) {
    return CountMiddle(frame, IsBlue, [](std::uint32_t pixel) {
        return Red(pixel) > 200 && Green(pixel) > 200 && Blue(pixel) > 200;
    });
}

// A filter of one owner that selects no photo: both photo scenes say so in words instead of a
// black view (or the photo of the selection before); back on all photos, the photo returns.
TEST_F(GLSlideTest, AnOwnerWithoutPhotosIsSaidInWords) {
    for (int item = 0; item < 4; ++item) {
        WritePhoto(item, 0xFF2040F0u);
    }
    for (const int type : {1, 2}) {
        SCOPED_TRACE(type == 1 ? "slideshow scene" : "single-photo scene");
        Open(640, 480);
        OwnerScene play(provider);
        const auto* holder = play.holder;
        ASSERT_NE(holder, nullptr);
        const auto model = holder->GetPlaylist()->GetModel();
        model->SetFilter(std::make_shared<ListFilter>(L"", records));
        const auto scene = play.Start(type);
        const auto shownSlide = [&] { return play.ShownSlide(); };
        const auto showsPhoto = [&] {
            for (int frame = 0; frame < 100; ++frame) {
                const auto [blue, white] = BlueAndWhite(Frame());
                if (blue > 1000) {
                    return true;
                }
                poster.Run();
                Answer(*scene);
                // The answered photo is decoded off this thread; the next frame uploads it.
                if (const auto slide = shownSlide(); slide && slide->GetPicture()) {
                    slide->GetPicture()->WaitDecoded(lumivale::test::kHangGuardMs);
                }
            }
            return false;
        };
        ASSERT_TRUE(showsPhoto());

        // As the model changes a filter: the playlist's, then the scene restarts and loads.
        model->SetFilter(std::make_shared<ListFilter>(L"nobody@example.com", records));
        scene->Restart();
        scene->Load(false);
        EXPECT_EQ(holder->GetPlaylist()->GetEmptyNotice(),
                  L"There are no photos from nobody@example.com to show.");
        std::pair<int, int> seen;
        for (int frame = 0; frame < 3; ++frame) {
            seen = BlueAndWhite(Frame());
            poster.Run();
        }
        EXPECT_EQ(seen.first, 0) << "the photo of the selection before is gone";
        EXPECT_GT(seen.second, 50) << "the reason is written";

        model->RestorePreviousFilter();
        scene->Restart();
        scene->Load(false);
        EXPECT_TRUE(holder->GetPlaylist()->GetEmptyNotice().empty());
        EXPECT_TRUE(showsPhoto()) << "back on all photos";
        EXPECT_EQ(BlueAndWhite(Frame()).second, 0) << "the words are gone";

        play.Finish();
    }
}

// A filter change to an owner with one photo: the photo on screen stays until that owner's photo
// arrives (a frame drawn between the change and the answer shows it, no black, no words), and
// the words "There are no photos from ..." never come, in either photo scene, while the one
// photo shows and the slideshow goes round it.
TEST_F(GLSlideTest, AFilterChangeKeepsThePhotoUntilTheOwnersOneArrives) {
    for (int item = 0; item < 4; ++item) {
        WritePhoto(item, 0xFF2040F0u);
    }
    const std::wstring solo = L"solo@example.com";
    auto all = records;
    // A name of its own: photo files are named after the last part of the photo's id.
    const auto single = MakePhoto(solo, L"/" + solo + L"/9");
    single->SetFolder(core::utf8_to_wide((root_ / "store").string()));
    const std::wstring redFile =
        single->GetStream(Logic::RecordStreamType::Original)->GetLocalLink();
    std::filesystem::create_directories(core::to_path(redFile).parent_path());
    QImage red(400, 300, QImage::Format_RGB32);
    red.fill(0xFFF04020u);
    ASSERT_TRUE(red.save(QString::fromStdWString(redFile), "JPG"));
    all.push_back(single);
    const auto redPixels = [](const Render::FrameImage& frame) {
        return CountMiddle(frame, IsRed, IsRed).first;
    };
    for (const int type : {1, 2}) {
        SCOPED_TRACE(type == 1 ? "slideshow scene" : "single-photo scene");
        Open(640, 480);
        OwnerScene play(provider);
        const auto* holder = play.holder;
        ASSERT_NE(holder, nullptr);
        const auto model = holder->GetPlaylist()->GetModel();
        // The friend's (blue) photos first, then the other owner's one (red).
        model->SetFilter(std::make_shared<ListFilter>(L"", records));
        const auto scene = play.Start(type);
        const auto shownSlide = [&] { return play.ShownSlide(); };
        // Frames until the condition holds; no frame on the way may show words.
        const auto drawUntil = [&](const std::function<bool(const Render::FrameImage&)>& done) {
            for (int frame = 0; frame < 400; ++frame) {
                const Render::FrameImage image = Frame();
                EXPECT_TRUE(holder->GetPlaylist()->GetEmptyNotice().empty());
                EXPECT_EQ(BlueAndWhite(image).second, 0) << "no words, frame " << frame;
                if (done(image)) {
                    return true;
                }
                poster.Run();
                Answer(*scene);
                if (const auto slide = shownSlide(); slide && slide->GetPicture()) {
                    slide->GetPicture()->WaitDecoded(30000);
                }
            }
            return false;
        };
        ASSERT_TRUE(
            drawUntil([](const Render::FrameImage& f) { return BlueAndWhite(f).first > 1000; }));

        // As the model changes a filter: the playlist's, then the scene restarts and loads.
        model->SetFilter(std::make_shared<ListFilter>(solo, all));
        scene->Restart();
        scene->Load(false);
        EXPECT_TRUE(holder->GetPlaylist()->GetEmptyNotice().empty()) << "one photo to show";
        const Render::FrameImage between = Frame();
        EXPECT_GT(BlueAndWhite(between).first, 1000) << "the photo before stays";
        EXPECT_EQ(BlueAndWhite(between).second, 0) << "no words";
        EXPECT_EQ(redPixels(between), 0) << "the owner's photo is not answered yet";
        poster.Run();

        ASSERT_TRUE(drawUntil([&](const Render::FrameImage& f) {
            return redPixels(f) > 1000 && BlueAndWhite(f).first == 0;
        })) << "the owner's one photo";
        // The slideshow goes round its one photo: past the display time, still no words.
        clock->Advance(60000);
        for (int frame = 0; frame < 10; ++frame) {
            const Render::FrameImage image = Frame();
            EXPECT_GT(redPixels(image), 1000) << frame;
            EXPECT_EQ(BlueAndWhite(image).second, 0) << frame;
            poster.Run();
            Answer(*scene);
        }

        play.Finish();
    }
}

// An account without photos: its slideshow scene is still (the host draws no frame) until a photo
// comes to the playlist; the scene manager hears of it from the job thread, and the photo is drawn.
TEST_F(GLSlideTest, AStillEmptySlideshowWakesForItsFirstPhoto) {
    WritePhoto(0, 0xFF2040F0u);
    Open(640, 480);
    OwnerScene play(provider);
    play.holder->GetPlaylist()->GetModel()->SetFilter(
        std::make_shared<ListFilter>(L"", std::vector<std::shared_ptr<Logic::Record>>{}));
    const auto scene = play.Start(1);
    const auto renderer = Render::RenderCenter::instance()->GetRenderer();
    for (int frame = 0; frame < 10 && !renderer->IsStill(); ++frame) {
        Frame();
        poster.Run();
    }
    ASSERT_TRUE(renderer->IsStill()) << "nothing to show and nothing to ask for";

    play.own->context->GetSlideshow()->AddRecord(records[0]);
    EXPECT_EQ(poster.Run(), 1u) << "one call for the job thread";
    EXPECT_FALSE(renderer->IsStill()) << "a photo came";
    bool shown = false;
    for (int frame = 0; frame < 100 && !shown; ++frame) {
        shown = BlueAndWhite(Frame()).first > 1000;
        poster.Run();
        Answer(*scene);
        if (const auto slide = play.ShownSlide(); slide && slide->GetPicture()) {
            slide->GetPicture()->WaitDecoded(lumivale::test::kHangGuardMs);
        }
    }
    EXPECT_TRUE(shown);
    play.Finish();
}

// Two photos, red and blue; each one removed from the account while it is on screen leaves it at
// once: the other takes its place, and no frame after shows it again. Once both went the words
// "No photos to show yet" come, in either photo scene, and Next changes nothing.
TEST_F(GLSlideTest, APhotoThatIsGoneLeavesTheScreen) {
    const auto two = WriteRedAndBlue();
    for (const int type : {1, 2}) {
        SCOPED_TRACE(type == 1 ? "slideshow scene" : "single-photo scene");
        Open(640, 480);
        OwnerScene play(provider);
        const auto scene = play.StartHeld(type, two);
        ASSERT_NE(scene, nullptr);
        auto* holder = play.Held();
        ASSERT_EQ(scene->GetType(), type);
        // Frames until a photo fills the view; a removed one must never come back meanwhile.
        int gone = -1;
        const auto shownPhoto = [&] {
            for (int frame = 0; frame < 200; ++frame) {
                const auto [red, blue] = RedAndBlue(Frame());
                EXPECT_FALSE(gone == 0 && red > 0) << "the red photo again, frame " << frame;
                EXPECT_FALSE(gone == 1 && blue > 0) << "the blue photo again, frame " << frame;
                if (red > 1000 || blue > 1000) {
                    return red > 1000 ? 0 : 1;
                }
                poster.Run();
                Answer(*scene);
                if (const auto slide = play.ShownSlide(); slide && slide->GetPicture()) {
                    slide->GetPicture()->WaitDecoded(lumivale::test::kHangGuardMs);
                }
            }
            return -1;
        };
        const int first = shownPhoto();
        ASSERT_NE(first, -1);
        gone = first;
        holder->RemoveRecord(records[first]);
        const auto [red, blue] = RedAndBlue(Frame());
        EXPECT_EQ(first == 0 ? red : blue, 0) << "gone with the next frame";
        EXPECT_EQ(shownPhoto(), 1 - first) << "the other photo";
        EXPECT_TRUE(holder->GetPlaylist()->GetEmptyNotice().empty()) << "one photo is left";

        holder->RemoveRecord(records[1 - first]);
        EXPECT_EQ(holder->GetPlaylist()->GetEmptyNotice(), Logic::NoPhotosNotice);
        scene->Next();
        // Answers to what was asked for before come in, and change nothing.
        poster.Run();
        while (Answer(*scene)) {
        }
        std::pair<int, int> seen;
        for (int frame = 0; frame < 3; ++frame) {
            const auto image = Frame();
            EXPECT_EQ(RedAndBlue(image), (std::pair{0, 0})) << frame;
            seen = BlueAndWhite(image);
            poster.Run();
            EXPECT_EQ(provider->RequestCount(), 0U) << "nothing is asked for";
        }
        EXPECT_GT(seen.second, 50) << "the words are written";
        play.Finish();
    }
}

// The other ways a photo goes while the slideshow holds it, in either photo scene: a photo held as
// the slide on screen and as the next one too (it was the only one when the next was made); a
// photo whose listing was read again, removed as another object of the same photo; and a photo
// whose file is still awaited, whose late answer must not bring it back. No frame after the
// removal shows it, and the other photo takes its place.
TEST_F(GLSlideTest, APhotoGoneInAnyFormLeavesTheScreen) {
    WritePhoto(0, 0xFFF04020u);
    WritePhoto(1, 0xFF2040F0u);
    // Pixels of the red photo (0) or of the blue one (1) in the middle half of a frame.
    const auto pixelsOf = [](int photo, const Render::FrameImage& frame) {
        int count = 0;
        for (int y = frame.Height / 4; y < frame.Height * 3 / 4; ++y) {
            for (int x = 0; x < frame.Width; ++x) {
                const std::uint32_t pixel = frame.At(x, y);
                const bool red = Red(pixel) > 150 && Blue(pixel) < 100;
                const bool blue = Blue(pixel) > 150 && Red(pixel) < 100;
                count += (photo == 0 ? red : blue) ? 1 : 0;
            }
        }
        return count;
    };
    enum class Way { OnlyPhoto, ReadAgain, Awaited };
    struct Case {
        const char* name;
        Way way;
    };
    const Case cases[] = {
        {"on screen and next", Way::OnlyPhoto},
        {"removed as another object of the same photo", Way::ReadAgain},
        {"removed while its file is awaited", Way::Awaited},
    };
    for (const Case& c : cases) {
        for (const int type : {1, 2}) {
            SCOPED_TRACE(std::string(c.name) + (type == 1 ? ", slideshow" : ", single photo"));
            Open(640, 480);
            OwnerScene play(provider);
            const std::vector<std::shared_ptr<Logic::Record>> listed(
                records.begin(), records.begin() + (c.way == Way::OnlyPhoto ? 1 : 2));
            const auto scene = play.StartHeld(type, listed);
            ASSERT_NE(scene, nullptr);
            auto* holder = play.Held();
            const auto model = holder->GetPlaylist()->GetModel();
            ASSERT_EQ(scene->GetType(), type);
            const auto fade = std::dynamic_pointer_cast<Logic::SceneFadeInOut>(scene);
            // Draws, answers and decodes until done() holds; false after 200 frames.
            const auto until = [&](const std::function<bool()>& done) {
                for (int frame = 0; frame < 200; ++frame) {
                    if (done()) {
                        return true;
                    }
                    Frame();
                    poster.Run();
                    Answer(*scene);
                    for (const auto& slide :
                         {play.ShownSlide(), fade ? fade->GetNextSlide() : nullptr}) {
                        if (slide && slide->GetPicture()) {
                            slide->GetPicture()->WaitDecoded(lumivale::test::kHangGuardMs);
                        }
                    }
                }
                return false;
            };

            int gone = 0;  // the photo removed
            if (c.way == Way::Awaited) {
                // The first photo's file is asked for; the photo goes before the answer comes.
                std::shared_ptr<Logic::RecordStream> late;
                for (int frame = 0; frame < 10 && !late; ++frame) {
                    Frame();
                    poster.Run();
                    late = provider->TakeRequest();
                }
                ASSERT_NE(late, nullptr);
                gone = late->GetParent() == records[0] ? 0 : 1;
                holder->RemoveRecord(records[gone]);
                scene->OnRecordStreamGetSucceeded(late);
            } else {
                ASSERT_TRUE(until([&] {
                    const auto frame = Frame();
                    gone = pixelsOf(0, frame) > 1000 ? 0 : 1;
                    return pixelsOf(gone, frame) > 1000;
                })) << "a photo shows";
                if (c.way == Way::OnlyPhoto && fade) {
                    ASSERT_TRUE(until([&] { return fade->GetNextSlide() != nullptr; }));
                    ASSERT_TRUE(fade->GetNextSlide()->Shows(*records[0])) << "and comes next";
                }
                if (c.way == Way::OnlyPhoto) {
                    holder->AddRecord(records[1]);
                }
                auto removed = records[gone];
                if (c.way == Way::ReadAgain) {
                    // The listing read again: the playlist holds new objects of both photos,
                    // while the slide on screen holds the old one.
                    std::vector<std::shared_ptr<Logic::Record>> again;
                    for (const auto& record : listed) {
                        auto copy = MakePhoto(record->GetOwner(), record->GetGuid());
                        copy->SetFolder(record->GetFolder());
                        again.push_back(copy);
                    }
                    model->SetFilter(std::make_shared<ListFilter>(L"", again));
                    removed = again[static_cast<std::size_t>(gone)];
                }
                holder->RemoveRecord(removed);
            }
            for (int frame = 0; frame < 20; ++frame) {
                EXPECT_EQ(pixelsOf(gone, Frame()), 0) << "frame " << frame;
                poster.Run();
                while (Answer(*scene)) {
                }
            }
            EXPECT_TRUE(until([&] { return pixelsOf(1 - gone, Frame()) > 1000; }))
                << "the other photo shows";
            play.Finish();
        }
    }
}

// A listing that no longer names several photos removes them in one batch while the slideshow
// shows one and holds the next: the scene hears of each of them, so neither the one on screen
// nor the next stays, and no frame after shows either; the photo left takes their place.
TEST_F(GLSlideTest, EveryPhotoOfABatchLeavesTheSlideshow) {
    WriteRedAndBlue();
    WritePhoto(2, 0xFF20F040u);
    // Pixels of photo 0 (red), 1 (blue) or 2 (green) in the middle half of a frame.
    const auto pixelsOf = [](int photo, const Render::FrameImage& frame) {
        const auto [red, blue] = RedAndBlue(frame);
        if (photo < 2) {
            return photo == 0 ? red : blue;
        }
        return CountMiddle(
                   frame,
                   [](std::uint32_t pixel) {
                       return Green(pixel) > 150 && Red(pixel) < 100 && Blue(pixel) < 100;
                   },
                   [](std::uint32_t) { return false; })
            .first;
    };
    Open(640, 480);
    OwnerScene play(provider);
    const std::vector<std::shared_ptr<Logic::Record>> listed(records.begin(), records.begin() + 3);
    play.Held()->SetPlaylistOrder(0);  // in order: the next slide is another photo
    const auto scene = play.StartHeld(1, listed);
    ASSERT_NE(scene, nullptr);
    const auto fade = std::dynamic_pointer_cast<Logic::SceneFadeInOut>(scene);
    ASSERT_NE(fade, nullptr);
    for (int frame = 0; frame < 200 && !(fade->GetCurrentSlide() && fade->GetNextSlide());
         ++frame) {
        Frame();
        poster.Run();
        Answer(*scene);
    }
    const auto current = fade->GetCurrentSlide();
    const auto next = fade->GetNextSlide();
    ASSERT_TRUE(current && next);
    std::vector<std::shared_ptr<Logic::Record>> held;
    for (const auto& record : listed) {
        if (current->Shows(*record) || next->Shows(*record)) {
            held.push_back(record);
        }
    }
    ASSERT_EQ(held.size(), 2u) << "two photos held: the one on screen and the next";
    play.Held()->RemoveRecords(held);
    for (const auto& slide : {fade->GetCurrentSlide(), fade->GetNextSlide()}) {
        for (const auto& record : held) {
            EXPECT_FALSE(slide && slide->Shows(*record)) << "a removed photo is still held";
        }
    }
    std::shared_ptr<Logic::Record> kept;
    for (const auto& record : listed) {
        if (std::find(held.begin(), held.end(), record) == held.end()) {
            kept = record;
        }
    }
    bool replaced = false;
    for (int frame = 0; frame < 200 && !replaced; ++frame) {
        const auto image = Frame();
        for (int photo = 0; photo < 3; ++photo) {
            const bool removed = std::find(held.begin(), held.end(),
                                           records[static_cast<std::size_t>(photo)]) != held.end();
            EXPECT_FALSE(removed && pixelsOf(photo, image) > 0)
                << "removed photo " << photo << " on screen, frame " << frame;
        }
        poster.Run();
        Answer(*scene);
        const auto shown = fade->GetCurrentSlide();
        if (shown && shown->GetPicture()) {
            shown->GetPicture()->WaitDecoded(lumivale::test::kHangGuardMs);
        }
        replaced = shown && shown->Shows(*kept);
    }
    EXPECT_TRUE(replaced) << "the photo left takes their place";
    play.Finish();
}

}  // namespace

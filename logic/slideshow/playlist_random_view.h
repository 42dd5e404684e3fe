#pragma once
// Draws items at random so that one slide in every k (k = 2, 3, 4 for photo frequency 0, 1, 2) is
// one of the account's own photos, and keeps the drawn slides in a history so that moving back and
// forth replays them. The generator is seeded once, from the time or from the seed given. Every
// operation holds the model's mutex (PlaylistView). A frequency outside 0-2 is clamped with a
// warning in the log.
#include <cstdint>
#include <random>
#include <vector>

#include "logic/slideshow/playlist_view.h"

namespace Logic {

class PlaylistRandomView : public PlaylistView {
public:
    PlaylistRandomView(int photoFrequency, const std::shared_ptr<PlaylistModel>& model,
                       std::optional<std::uint32_t> seed = std::nullopt);
    ~PlaylistRandomView() override;

    void Rebuild() override;
    std::shared_ptr<RecordStream> Current() override;
    std::shared_ptr<RecordStream> PeekNext() override;
    void MoveNext() override;
    void MovePrevious() override;
    void Seek(const std::shared_ptr<Record>& record) override;
    int Count() override;
    int Position() override;

    void OnItemAdding(const std::shared_ptr<RecordStream>& /*stream*/, int /*index*/) override {}
    void OnItemAdded(const std::shared_ptr<RecordStream>& stream, int index) override;
    void OnItemsAdded(int first, int count, const std::vector<bool>& own) override;
    void OnItemRemoving(const std::shared_ptr<RecordStream>& /*stream*/, int /*index*/) override {}
    void OnItemRemoved(const std::shared_ptr<RecordStream>& stream, int index) override;
    void OnItemsRemoved(const std::vector<int>& indices, int countBefore) override;
    void OnClearing() override {}
    void OnCleared() override;

    int GetPeriod() const;

    // A snapshot of the lists, for checks of their invariants.
    struct State {
        std::vector<int> History, Mine, Others;
        std::size_t CurrentEntry = 0, AnchorEntry = 0;
        int Counter = 0;
    };
    State GetState() const;

private:
    int Predict(std::size_t slide);
    void AppendPredicted();
    std::shared_ptr<RecordStream> ItemAt(const Locked& model, std::size_t entry) const;
    void Trim();
    void Reanchor();
    std::size_t FindInHistory(int index) const;
    // Every list drops the entries of the `removed` items gone and renumbers the rest (newIndex:
    // each old index's new one, -1 for a removed item); the current entry follows its slide or
    // the next one kept. The lists are emptied when the model is.
    void DropItems(const std::vector<int>& newIndex, int removed);
    static std::size_t Distance(std::size_t a, std::size_t b) { return a > b ? a - b : b - a; }

    std::vector<int> History;
    std::size_t CurrentEntry = 0;  // History.size() when "at the end"
    std::size_t AnchorEntry = 0;
    std::vector<int> Others;
    std::vector<int> Mine;
    std::mt19937 Generator;
    int Counter = 0;
};

}  // namespace Logic

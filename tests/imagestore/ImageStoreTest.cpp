// The image store: the new-entry rule (name, unsaved, scale 100, the default
// save format, the counter moved on after the name was taken), the loaded
// picture, the full store of 2048 records, and removing, swapping and finding
// records by serial number.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/main/ImageStore.h"

namespace {

// A picture that counts its own end.
int freedPictures = 0;
class TCountedDIB : public TDwDIB {
 public:
  ~TCountedDIB() override { ++freedPictures; }
};

std::unique_ptr<TDwDIB> Picture() { return std::make_unique<TCountedDIB>(); }

// The automatic names of a main window double: "Image" + counter; the counter
// moves on when a name was taken. Calls records the order of the calls.
struct TNames {
  int counter = 1;
  std::vector<std::string> calls;
  std::wstring Next() {
    calls.push_back("next");
    return L"Image" + std::to_wstring(counter);
  }
  void Taken() {
    calls.push_back("taken");
    ++counter;
  }
};

int AppendNew(TImageStore& store, TNames& names, uint8_t saveDefault) {
  return store.Append(
      Picture(), saveDefault, [&names] { return names.Next(); }, [&names] { names.Taken(); });
}

// The names of the records in store order.
std::vector<std::wstring> Names(const TImageStore& store) {
  std::vector<std::wstring> out;
  for (int i = 0; i < store.Count(); ++i) out.push_back(store[i].Name);
  return out;
}

TEST(ImageStore, NewEntryRule) {
  TImageStore store;
  TNames names;
  EXPECT_EQ(store.Count(), 0);
  const struct {
    uint8_t saveDefault;
    int index;
    const wchar_t* name;
  } cases[] = {{0, 0, L"Image1"}, {2, 1, L"Image2"}, {8, 2, L"Image3"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    ASSERT_EQ(AppendNew(store, names, c.saveDefault), c.index);
    const TPicData& p = store[c.index];
    EXPECT_EQ(p.Name, c.name);               // the next automatic name
    EXPECT_EQ(p.Saved, 0);                   // new, not saved
    EXPECT_EQ(p.Scale, 100);                 // 100 for a new picture
    EXPECT_EQ(p.SaveFormat, c.saveDefault);  // [Save]Default
    EXPECT_NE(p.Image, nullptr);
    EXPECT_EQ(store.Count(), c.index + 1);
  }
  // The name is taken first, then the counter moves on: once per entry.
  EXPECT_EQ(names.calls, (std::vector<std::string>{"next", "taken", "next", "taken", "next", "taken"}));
  EXPECT_EQ(names.counter, 4);
  // Every record has a serial number of its own.
  EXPECT_NE(store[0].Serial, store[1].Serial);
  EXPECT_NE(store[1].Serial, store[2].Serial);
  EXPECT_NE(store[0].Serial, store[2].Serial);
  // A capture's name made beforehand; no counter function.
  ASSERT_EQ(store.Append(Picture(), 1, [] { return std::wstring(L"Shot_007"); }), 3);
  EXPECT_EQ(store[3].Name, L"Shot_007");
  EXPECT_EQ(store[3].Saved, 0);
  EXPECT_EQ(store[3].SaveFormat, 1);
}

TEST(ImageStore, LoadedPictureIsSavedInItsFormat) {
  TImageStore store;
  ASSERT_EQ(store.AppendLoaded(Picture(), L"photo", 3), 0);
  EXPECT_EQ(store[0].Name, L"photo");
  EXPECT_EQ(store[0].Saved, 1);
  EXPECT_EQ(store[0].Scale, 100);
  EXPECT_EQ(store[0].SaveFormat, 3);
}

TEST(ImageStore, FullStoreRefusesEveryAdder) {
  TImageStore store;
  TNames names;
  // 2048 entries at most; the 2049th slot is never filled.
  for (int i = 0; i < 2047; ++i) ASSERT_EQ(AppendNew(store, names, 0), i);
  EXPECT_FALSE(store.Full());
  ASSERT_EQ(store.AppendLoaded(Picture(), L"last", 0), 2047);
  EXPECT_EQ(store.Count(), 2048);
  EXPECT_TRUE(store.Full());
  EXPECT_EQ(names.counter, 2048);

  // Refused: nothing is named, the counter stays, the picture is freed.
  names.calls.clear();
  freedPictures = 0;
  EXPECT_EQ(AppendNew(store, names, 0), -1);
  EXPECT_TRUE(names.calls.empty());
  EXPECT_EQ(names.counter, 2048);
  EXPECT_EQ(freedPictures, 1);
  EXPECT_EQ(store.AppendLoaded(Picture(), L"more", 0), -1);
  EXPECT_EQ(freedPictures, 2);
  EXPECT_EQ(store.Count(), 2048);
  EXPECT_EQ(store[2047].Name, L"last");

  // Room again after a removal.
  store.Remove(0);
  EXPECT_FALSE(store.Full());
  EXPECT_EQ(AppendNew(store, names, 0), 2047);
  EXPECT_TRUE(store.Full());
}

TEST(ImageStore, NullPictureIsRefused) {
  TImageStore store;
  TNames names;
  EXPECT_EQ(store.Append(nullptr, 0, [&names] { return names.Next(); }), -1);
  EXPECT_EQ(store.AppendLoaded(nullptr, L"x", 0), -1);
  EXPECT_EQ(store.Count(), 0);
  EXPECT_TRUE(names.calls.empty());
}

// Five records a .. e, then the operations of a case.
TEST(ImageStore, RemoveAndSwap) {
  const struct {
    const char* what;
    std::vector<std::pair<char, std::pair<int, int>>> ops;  // 'r' remove first, 's' swap both
    std::vector<std::wstring> after;
  } cases[] = {
      {"remove the first", {{'r', {0, 0}}}, {L"b", L"c", L"d", L"e"}},
      {"remove a middle one", {{'r', {2, 0}}}, {L"a", L"b", L"d", L"e"}},
      {"remove the last", {{'r', {4, 0}}}, {L"a", L"b", L"c", L"d"}},
      {"remove outside", {{'r', {5, 0}}, {'r', {-1, 0}}}, {L"a", L"b", L"c", L"d", L"e"}},
      {"swap two", {{'s', {0, 3}}}, {L"d", L"b", L"c", L"a", L"e"}},
      {"swap neighbours back", {{'s', {1, 2}}, {'s', {2, 1}}}, {L"a", L"b", L"c", L"d", L"e"}},
      {"swap with itself", {{'s', {2, 2}}}, {L"a", L"b", L"c", L"d", L"e"}},
      {"swap outside", {{'s', {0, 5}}, {'s', {-1, 1}}}, {L"a", L"b", L"c", L"d", L"e"}},
      {"swap then remove", {{'s', {0, 4}}, {'r', {0, 0}}}, {L"b", L"c", L"d", L"a"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TImageStore store;
    std::vector<const TDwDIB*> pictures;
    for (const wchar_t* n : {L"a", L"b", L"c", L"d", L"e"}) {
      ASSERT_GE(store.AppendLoaded(Picture(), n, 0), 0);
      pictures.push_back(store[store.Count() - 1].Image.get());
    }
    for (const auto& op : c.ops) {
      if (op.first == 'r')
        store.Remove(op.second.first);
      else
        store.Swap(op.second.first, op.second.second);
    }
    EXPECT_EQ(Names(store), c.after);
    // Each record keeps its own picture: the picture moves with the name.
    for (int i = 0; i < store.Count(); ++i) {
      const int original = static_cast<int>(store[i].Name[0] - L'a');
      EXPECT_EQ(store[i].Image.get(), pictures[static_cast<size_t>(original)]) << i;
    }
  }
}

TEST(ImageStore, FindBySerial) {
  TImageStore store;
  for (const wchar_t* n : {L"a", L"b", L"c", L"d"}) ASSERT_GE(store.AppendLoaded(Picture(), n, 0), 0);
  const uint64_t a = store[0].Serial, b = store[1].Serial, c = store[2].Serial, d = store[3].Serial;
  EXPECT_EQ(store.FindSerial(a), 0);
  EXPECT_EQ(store.FindSerial(d), 3);
  // The serial number follows its record through a swap and a removal.
  store.Swap(0, 3);
  EXPECT_EQ(store.FindSerial(a), 3);
  EXPECT_EQ(store.FindSerial(d), 0);
  store.Remove(1);  // b
  EXPECT_EQ(store.FindSerial(b), -1);
  EXPECT_EQ(store.FindSerial(c), 1);
  EXPECT_EQ(store.FindSerial(a), 2);
  // A new record never takes the number of a removed one.
  ASSERT_EQ(store.AppendLoaded(Picture(), L"e", 0), 3);
  EXPECT_NE(store[3].Serial, b);
  EXPECT_EQ(store.FindSerial(store[3].Serial), 3);
  EXPECT_EQ(store.FindSerial(0), -1);
  store.Clear();
  EXPECT_EQ(store.FindSerial(a), -1);
}

}  // namespace

// Dialogs bound by tables. A row binds one control to the field it edits with
// the conversion between them: a check box ticked for a flag or for its
// opposite, a spin edit's number (the spin edit keeps it within its range), a
// track bar's position, an edit's text, a hot key, the chosen item of a radio
// group or combo box (the field itself, or one of a list of values), some bits
// of a mask on check boxes, or a pair of functions for the odd ones. Show walks
// the rows in order and puts every field into its control; Apply walks them
// and writes every control back into its field; WriteAtOnce makes each
// control write its field as soon as it changes.
//
// Rec is what the fields are reached through: a record chosen while the
// dialog runs (a capture command; its fields named by member pointers), or
// TFixedFields for fields that have one place (the settings; named by
// reference).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "lib/ui/ComCtrls.h"
#include "lib/ui/StdCtrls.h"

struct TFixedFields {};

// How a row of mask bits writes back: each box sets or clears its own bit and
// the other bits stay, or the mask is made of the ticked boxes' bits alone.
enum class TBitsWrite : uint8_t { EachBit, Whole };

template <typename Rec = TFixedFields>
class TDialogTable {
 public:
  // A field as it is found in a record.
  template <typename T>
  using TField = std::function<T&(Rec&)>;
  using TStep = std::function<void(Rec&)>;

  struct TRow {
    TStep Show;
    TStep Apply;                        // empty: the row is only shown
    std::vector<TNotifyEvent*> Events;  // the control's change or click events
  };

  // The field a row edits: a field of fixed place named by reference, or a
  // member of the record named by its member pointer.
  template <typename F>
  static auto At(F&& field) {
    if constexpr (std::is_member_object_pointer_v<std::decay_t<F>>) {
      using T = std::remove_reference_t<decltype(std::declval<Rec&>().*std::declval<std::decay_t<F>>())>;
      return TField<T>([member = field](Rec& r) -> T& { return r.*member; });
    } else {
      static_assert(std::is_lvalue_reference_v<F>, "a field of fixed place is named by reference");
      using T = std::remove_reference_t<F>;
      return TField<T>([&field](Rec&) -> T& { return field; });
    }
  }

  // The position of Value in Values, or Fallback when it is not there.
  static int IndexOf(const std::vector<int32_t>& values, int64_t value, int fallback) {
    for (size_t i = 0; i < values.size(); ++i)
      if (values[i] == value) return static_cast<int>(i);
    return fallback;
  }

  // Ticked exactly when the flag is on.
  template <typename F>
  TDialogTable& Check(TCheckBox& box, F&& field) {
    return Value(
        At(std::forward<F>(field)), [&box](bool v) { box.SetChecked(v); }, [&box] { return box.Checked(); },
        &box.OnClick);
  }
  // Ticked exactly when the flag is off.
  template <typename F>
  TDialogTable& CheckNot(TCheckBox& box, F&& field) {
    return Value(
        At(std::forward<F>(field)), [&box](bool v) { box.SetChecked(!v); }, [&box] { return !box.Checked(); },
        &box.OnClick);
  }

  template <typename F>
  TDialogTable& Spin(TSpinEdit& spin, F&& field) {
    return Value(
        At(std::forward<F>(field)), [&spin](auto v) { spin.SetValue(static_cast<int>(v)); },
        [&spin] { return spin.Value(); }, &spin.OnChange);
  }

  template <typename F>
  TDialogTable& Position(TTrackBar& track, F&& field) {
    return Value(
        At(std::forward<F>(field)), [&track](auto v) { track.SetPosition(static_cast<int>(v)); },
        [&track] { return track.Position(); }, &track.OnChange);
  }

  template <typename F>
  TDialogTable& Text(TEdit& edit, F&& field) {
    return Value(
        At(std::forward<F>(field)), [&edit](const std::wstring& v) { edit.SetText(v); },
        [&edit] { return edit.Text(); }, &edit.OnChange);
  }

  template <typename F>
  TDialogTable& Key(THotKey& key, F&& field) {
    return Value(
        At(std::forward<F>(field)), [&key](auto v) { key.SetHotKey(static_cast<TShortCut>(v)); },
        [&key] { return key.HotKey(); }, &key.OnChange);
  }

  // The chosen item is the field; with no item chosen the field stays.
  template <typename F>
  TDialogTable& Index(TRadioGroup& group, F&& field) {
    return Item(group, At(std::forward<F>(field)), &group.OnClick);
  }
  template <typename F>
  TDialogTable& Index(TComboBox& combo, F&& field) {
    return Item(combo, At(std::forward<F>(field)), &combo.OnChange);
  }

  // Item i stands for Values[i]; a field that is none of them shows item
  // Fallback, and no item chosen writes Values[Fallback].
  template <typename F>
  TDialogTable& Choice(TRadioGroup& group, F&& field, std::vector<int32_t> values, int fallback) {
    auto at = At(std::forward<F>(field));
    using T = std::remove_reference_t<decltype(at(std::declval<Rec&>()))>;
    return Add([&group, at, values,
                fallback](Rec& r) { group.SetItemIndex(IndexOf(values, static_cast<int64_t>(at(r)), fallback)); },
               [&group, at, values, fallback](Rec& r) {
                 int i = group.ItemIndex();
                 if (i < 0 || static_cast<size_t>(i) >= values.size()) i = fallback;
                 at(r) = static_cast<T>(values[static_cast<size_t>(i)]);
               },
               {&group.OnClick});
  }

  // Each box shows its bit of the mask.
  template <typename F>
  TDialogTable& Bits(F&& field, std::vector<std::pair<TCheckBox*, uint8_t>> boxes, TBitsWrite write) {
    auto at = At(std::forward<F>(field));
    std::vector<TNotifyEvent*> events;
    for (auto& b : boxes) events.push_back(&b.first->OnClick);
    return Add(
        [at, boxes](Rec& r) {
          for (auto [box, bit] : boxes) box->SetChecked((at(r) & bit) != 0);
        },
        [at, boxes, write](Rec& r) {
          uint8_t mask = write == TBitsWrite::Whole ? 0 : at(r);
          for (auto [box, bit] : boxes) mask = static_cast<uint8_t>(box->Checked() ? (mask | bit) : (mask & ~bit));
          at(r) = mask;
        },
        std::move(events));
  }

  // A row of its own conversion; Events are the control's change events.
  TDialogTable& Custom(TStep show, TStep apply, std::vector<TNotifyEvent*> events = {}) {
    return Add(std::move(show), std::move(apply), std::move(events));
  }

  // The last row is shown but not written back (the dialog writes it its own way).
  TDialogTable& ShowOnly() {
    rows_.back().Apply = nullptr;
    return *this;
  }

  void Show(Rec& r) const {
    for (const TRow& row : rows_) row.Show(r);
  }
  void Apply(Rec& r) const {
    for (const TRow& row : rows_)
      if (row.Apply) row.Apply(r);
  }
  void Show() const {
    TFixedFields none;
    Show(none);
  }
  void Apply() const {
    TFixedFields none;
    Apply(none);
  }

  // Every control that writes back writes its field into Target() as soon as
  // it changes (nothing while Target() gives null).
  void WriteAtOnce(std::function<Rec*()> target) const {
    for (const TRow& row : rows_) {
      if (!row.Apply) continue;
      for (TNotifyEvent* event : row.Events)
        *event = [apply = row.Apply, target](TObject*) {
          if (Rec* r = target()) apply(*r);
        };
    }
  }

 private:
  TDialogTable& Add(TStep show, TStep apply, std::vector<TNotifyEvent*> events) {
    rows_.push_back(TRow{std::move(show), std::move(apply), std::move(events)});
    return *this;
  }

  // A control that shows the field's value as it is: Put shows a value, Take
  // gives the control's.
  template <typename T, typename Put, typename Take>
  TDialogTable& Value(TField<T> at, Put put, Take take, TNotifyEvent* event) {
    return Add([at, put](Rec& r) { put(at(r)); }, [at, take](Rec& r) { at(r) = static_cast<T>(take()); }, {event});
  }

  template <typename C, typename T>
  TDialogTable& Item(C& list, TField<T> at, TNotifyEvent* event) {
    return Add([&list, at](Rec& r) { list.SetItemIndex(static_cast<int>(at(r))); },
               [&list, at](Rec& r) {
                 if (list.ItemIndex() >= 0) at(r) = static_cast<T>(list.ItemIndex());
               },
               {event});
  }

  std::vector<TRow> rows_;
};

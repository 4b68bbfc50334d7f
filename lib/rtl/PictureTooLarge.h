// The mark of a picture refused for its size: a side beyond a format's
// fields, or more pixels or bits than the readers take. Each format keeps its
// own error class (ETooLarge<EMagError> is an EMagError); the mark lets the
// program tell the user that the picture is too large, whatever the format.
#pragma once

class EPictureTooLarge {
 public:
  virtual ~EPictureTooLarge() = default;
};

template <class E>
class ETooLarge : public E, public EPictureTooLarge {
 public:
  using E::E;
};

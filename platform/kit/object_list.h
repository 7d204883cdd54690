// The kit's intrusive list: ListElement is one entry, ObjectList owns its entries in order.
// A window keeps its children in one; the program keeps its own records in others.
#pragma once

#include <cstddef>

class ListElement {
public:
  ListElement() = default;
  virtual ~ListElement() = default;
  ListElement(const ListElement&) = delete;
  ListElement& operator=(const ListElement&) = delete;

  // The order of two elements for ObjectList::Sort without a compare function: negative,
  // 0 or positive. The base keeps the order (0).
  virtual int Compare(const ListElement& other) const;

  ListElement* Next() const { return next_; }
  ListElement* Previous() const { return previous_; }
  // The list it is in, or null.
  class ObjectList* List() const { return list_; }

private:
  friend class ObjectList;
  ListElement* previous_ = nullptr;
  ListElement* next_ = nullptr;
  ObjectList* list_ = nullptr;
};

using COMPARE_FUNCTION = int (*)(ListElement* a, ListElement* b);

class ObjectList {
public:
  explicit ObjectList(COMPARE_FUNCTION compare = nullptr) : compare_(compare) {}
  // Deletes every element (Destroy).
  virtual ~ObjectList();
  ObjectList(const ObjectList&) = delete;
  ObjectList& operator=(const ObjectList&) = delete;

  // Deletes every element; the list is empty after it.
  virtual void Destroy();
  // Orders the elements by the compare function, else by ListElement::Compare; stable.
  virtual void Sort();

  // Adds at the end (or, with a compare function, before the first element that sorts after
  // it). An element already in a list is taken out of it first. Returns the element.
  ListElement* Add(ListElement* element);
  ListElement* AddAt(ListElement* element, ListElement* before);  // before null: at the end
  // Takes the element out without deleting it; null when it is not in this list.
  ListElement* Subtract(ListElement* element);

  ListElement* First() const { return first_; }
  ListElement* Last() const { return last_; }
  size_t Count() const { return count_; }
  // The element at a 0-based index, or null.
  ListElement* Get(size_t index) const;
  // The index of the element, or -1.
  int Index(const ListElement* element) const;

  COMPARE_FUNCTION compareFunction() const { return compare_; }
  void SetCompareFunction(COMPARE_FUNCTION compare) { compare_ = compare; }

private:
  ListElement* first_ = nullptr;
  ListElement* last_ = nullptr;
  size_t count_ = 0;
  COMPARE_FUNCTION compare_;
};

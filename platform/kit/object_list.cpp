/*
 * Keeps a doubly linked list whose links live in the elements themselves, so an element is in one
 * list at most. AddAt and Subtract do the linking and keep `first_`, `last_`, `count_` and the
 * element's `list_` in step; Add picks a position and Destroy empties the list through them. Sort
 * relinks the same elements and leaves count and owner alone.
 */
#include "platform/kit/object_list.h"

#include <algorithm>
#include <vector>

int ListElement::Compare(const ListElement&) const { return 0; }

ObjectList::~ObjectList() { ObjectList::Destroy(); }

void ObjectList::Destroy() {
  while (first_) {
    ListElement* element = first_;
    // Unlinked before it is deleted, so the element's destructor finds it in no list and `first_`
    // already points to the next one.
    Subtract(element);
    delete element;
  }
}

void ObjectList::Sort() {
  std::vector<ListElement*> all;
  for (ListElement* e = first_; e; e = e->next_) all.push_back(e);
  std::stable_sort(all.begin(), all.end(), [this](ListElement* a, ListElement* b) {
    return (compare_ ? compare_(a, b) : a->Compare(*b)) < 0;
  });
  first_ = last_ = nullptr;
  for (ListElement* e : all) {
    e->previous_ = last_;
    e->next_ = nullptr;
    if (last_) last_->next_ = e; else first_ = e;
    last_ = e;
  }
}

ListElement* ObjectList::Add(ListElement* element) {
  if (!element) return nullptr;
  ListElement* before = nullptr;
  if (compare_) {
    for (ListElement* e = first_; e; e = e->next_) {
      // The strict test puts an element after its equals: adding 2 to 1, 2, 3 places it before the
      // 3. The element itself is skipped in case it is being added again.
      if (e != element && compare_(element, e) < 0) {
        before = e;
        break;
      }
    }
  }
  return AddAt(element, before);
}

ListElement* ObjectList::AddAt(ListElement* element, ListElement* before) {
  if (!element) return nullptr;
  if (element == before) return element;
  // Taken out before the neighbours are read, because `before->previous_` may be this very
  // element.
  if (element->list_) element->list_->Subtract(element);
  if (before && before->list_ != this) before = nullptr;
  element->list_ = this;
  if (!before) {
    element->previous_ = last_;
    element->next_ = nullptr;
    if (last_) last_->next_ = element; else first_ = element;
    last_ = element;
  } else {
    element->next_ = before;
    element->previous_ = before->previous_;
    if (before->previous_) before->previous_->next_ = element; else first_ = element;
    before->previous_ = element;
  }
  ++count_;
  return element;
}

ListElement* ObjectList::Subtract(ListElement* element) {
  if (!element || element->list_ != this) return nullptr;
  if (element->previous_) element->previous_->next_ = element->next_; else first_ = element->next_;
  if (element->next_) element->next_->previous_ = element->previous_; else last_ = element->previous_;
  element->previous_ = element->next_ = nullptr;
  element->list_ = nullptr;
  --count_;
  return element;
}

ListElement* ObjectList::Get(size_t index) const {
  ListElement* e = first_;
  while (e && index--) e = e->next_;
  return e;
}

int ObjectList::Index(const ListElement* element) const {
  int i = 0;
  for (ListElement* e = first_; e; e = e->next_, ++i)
    if (e == element) return i;
  return -1;
}

#include "framework/KDXList.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Member : KDXListable {
  Member(int n, std::vector<int>* deaths = nullptr) : number(n), deaths(deaths) {}
  ~Member() override {
    if (deaths) deaths->push_back(number);
  }
  int number;
  std::vector<int>* deaths;
};

// Members in cursor order from a fresh Reset.
std::vector<int> Walk(KDXList& list) {
  std::vector<int> out;
  list.Reset();
  while (KDXListable* m = list.Next()) out.push_back(static_cast<Member*>(m)->number);
  return out;
}

// Installs like the menu manager: first member, then each directly after the first.
void Install(KDXList& list, KDXListable* m) {
  if (list.First() == nullptr)
    list.MakeFirst(m);
  else
    m->InsertAfter(list.First());
}

}  // namespace

TEST(List, OneMemberIterationStartsOver) {
  KDXList list;
  auto* m = new Member(1);
  list.MakeFirst(m);
  list.Reset();
  EXPECT_EQ(list.Next(), m);
  EXPECT_EQ(list.Next(), nullptr);  // and the cursor starts over
  EXPECT_EQ(list.Next(), m);
}

TEST(List, InstallOrderAndRing) {
  KDXList list;
  for (int i = 1; i <= 4; ++i) Install(list, new Member(i));
  EXPECT_EQ(Walk(list), (std::vector<int>{1, 4, 3, 2}));
  KDXListable* first = list.First();
  EXPECT_EQ(first->QueryPrevious()->QueryNext(), first);  // the last member closes the ring
}

TEST(List, DestroyingMembersMovesTheCursor) {
  KDXList list;
  auto* a = new Member(1);
  auto* b = new Member(2);
  auto* c = new Member(3);
  list.MakeFirst(a);
  c->InsertAfter(a);
  b->InsertAfter(a);  // ring a b c
  list.Reset();
  EXPECT_EQ(list.Next(), a);  // cursor now on b
  delete b;
  EXPECT_EQ(list.Next(), c);
  EXPECT_EQ(list.Next(), nullptr);

  delete a;  // the first of a two-member ring
  EXPECT_EQ(list.First(), c);
  EXPECT_EQ(c->QueryNext(), c);
  EXPECT_EQ(Walk(list), (std::vector<int>{3}));
}

TEST(List, RemovingTheFirstMemberUnderTheCursorKeepsIteration) {
  // Fix: the cursor on a removed first member moves to the new first member
  // instead of ending the iteration before it began.
  KDXList list;
  for (int i = 1; i <= 3; ++i) Install(list, new Member(i));  // 1 3 2
  list.Reset();
  delete list.First();
  std::vector<int> seen;
  while (KDXListable* m = list.Next()) seen.push_back(static_cast<Member*>(m)->number);
  EXPECT_EQ(seen, (std::vector<int>{3, 2}));
}

TEST(List, DestroyingTheListDeletesEachMemberOnce) {
  std::vector<int> deaths;
  {
    KDXList list;
    for (int i = 1; i <= 3; ++i) Install(list, new Member(i, &deaths));
  }
  EXPECT_EQ(deaths, (std::vector<int>{1, 3, 2}));
}

TEST(List, SpliceMovesTheWholeRing) {
  KDXList list, other;
  auto* a = new Member(1);
  auto* b = new Member(2);
  list.MakeFirst(a);
  b->InsertAfter(a);  // a b
  auto* x = new Member(10);
  auto* y = new Member(11);
  other.MakeFirst(x);
  y->InsertAfter(x);  // x y
  a->SpliceAfter(other);
  EXPECT_EQ(Walk(list), (std::vector<int>{1, 10, 11, 2}));
  EXPECT_EQ(other.First(), nullptr);
  EXPECT_EQ(x->QueryList(), &list);
  EXPECT_EQ(y->QueryList(), &list);
  a->SpliceAfter(other);  // empty other: nothing
  EXPECT_EQ(Walk(list), (std::vector<int>{1, 10, 11, 2}));
  Member loose(99);
  KDXList third;
  third.MakeFirst(new Member(5));
  loose.SpliceAfter(third);  // a member in no list: nothing
  EXPECT_NE(third.First(), nullptr);
}

TEST(List, ReplaceWithTakesThePlace) {
  KDXList list;
  auto* a = new Member(1);
  auto* b = new Member(2);
  list.MakeFirst(a);
  b->InsertAfter(a);
  auto* r = new Member(7);
  a->ReplaceWith(r);
  EXPECT_EQ(list.First(), r);
  EXPECT_EQ(a->QueryList(), nullptr);
  EXPECT_EQ(Walk(list), (std::vector<int>{7, 2}));
  delete a;  // detached: deleting it leaves the list alone
  EXPECT_EQ(Walk(list), (std::vector<int>{7, 2}));

  // Fix: a cursor on the replaced member moves to the replacement.
  list.Reset();
  list.Next();  // cursor on b
  auto* s = new Member(8);
  b->ReplaceWith(s);
  EXPECT_EQ(list.Next(), s);
  delete b;

  KDXList single;
  auto* only = new Member(3);
  single.MakeFirst(only);
  auto* t = new Member(4);
  only->ReplaceWith(t);
  EXPECT_EQ(t->QueryNext(), t);
  EXPECT_EQ(single.First(), t);
  delete only;
}

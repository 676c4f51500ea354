/*
 * Checks the elements that hold other elements: first their list, by means of spies that log
 * resets and destruction, then parsed pictures with a sequence, an alternate, an optional or a
 * repetition at the root. A trace parses its picture once and feeds letters one by one to that
 * same root. After each letter it compares the answer and then the state, which a visitor reads
 * from the element. State carries over from row to row, so the rows of a case can't be reordered.
 * The last test types the same letters before and after a reset.
 */
#include "compound.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "format_element.h"
#include "letter_steps.h"
#include "parser.h"
#include "walk.h"

namespace {

// ---- Element list ----------------------------------------------------------

// Records what happens to it in a shared log.
class SpyElement : public KPAT_ElementClass {
public:
    // The log is held by reference and written to even from the destructor, so it must outlive the
    // element. The tests therefore declare Log before the list that owns the spies.
    SpyElement(std::vector<std::string>& Log, std::string Name) : dLog(Log), dName(std::move(Name)) {}
    ~SpyElement() override { dLog.push_back("destroy " + dName); }
    void ResetState() override { dLog.push_back("reset " + dName); }
    int ProcessLetter(char, KPAT_FlagsType* FlagsP, Boolean, char*, int) override {
        *FlagsP = 0;
        return 0;
    }
    void NextLetters(KPAT_NextLettersClass* NextP, Boolean) const override {
        *NextP = KPAT_NextLettersClass();  // refuses every letter, as above
    }
    void Accept(KPAT_TreeVisitorClass&) const override {}  // no kind a walk knows

private:
    std::vector<std::string>& dLog;
    std::string dName;
};

// The inner braces destroy the list before the log is checked, so an entry made by its destructor
// would be seen too.
TEST(ElementList, EmptyListHoldsNothing) {
    std::vector<std::string> Log;
    {
        KPAT_ElementListClass List;
        EXPECT_EQ(List.getCount(), 0);
        EXPECT_EQ(List.at(0), nullptr);
        EXPECT_EQ(List.at(-1), nullptr);
        List.forEach(vek_ResetOneElement);
    }
    EXPECT_TRUE(Log.empty());
}

// The list lives on the heap so that the delete happens before the log is compared. The spies are
// never deleted here: the "destroy" entries show that the list owns what is inserted.
TEST(ElementList, KeepsOrderResetsAndDestroysInIndexOrder) {
    std::vector<std::string> Log;
    auto* ListP = new KPAT_ElementListClass;
    SpyElement* AP = new SpyElement(Log, "a");
    SpyElement* BP = new SpyElement(Log, "b");
    SpyElement* CP = new SpyElement(Log, "c");
    ASSERT_TRUE(ListP->insert(AP));
    ASSERT_TRUE(ListP->insert(BP));
    EXPECT_EQ(ListP->getCount(), 2);
    EXPECT_EQ(ListP->at(0), AP);
    EXPECT_EQ(ListP->at(1), BP);
    // One past the last entry gives null, not a stale slot. The next insert then fills this index.
    EXPECT_EQ(ListP->at(2), nullptr);
    ASSERT_TRUE(ListP->insert(CP));
    ListP->forEach(vek_ResetOneElement);
    delete ListP;
    EXPECT_EQ(Log, (std::vector<std::string>{"reset a", "reset b", "reset c", "destroy a",
                                             "destroy b", "destroy c"}));
}

// Inserted keeps the bare pointers for comparison and owns nothing. Log comes before List because
// the list's destructor still adds a "destroy" entry for each spy at the end of the test.
TEST(ElementList, GrowsPastManyEntriesKeepingEveryOne) {
    std::vector<std::string> Log;
    KPAT_ElementListClass List;
    std::vector<KPAT_ElementClass*> Inserted;
    for (int Index = 0; Index < 1000; ++Index) {
        Inserted.push_back(new SpyElement(Log, std::to_string(Index)));
        ASSERT_TRUE(List.insert(Inserted.back()));
    }
    ASSERT_EQ(List.getCount(), 1000);
    for (int Index = 0; Index < 1000; ++Index) EXPECT_EQ(List.at(Index), Inserted[Index]);
}

// ---- Traces through compound roots -------------------------------------------

// The state columns of the traces, for whichever element is the root.
std::string StateText(const KPAT_ElementClass* ElementP) {
    class StateReader : public KPAT_TreeVisitorClass {
    public:
        // Stays "?" when the root is a plain format, whose visit leaves it alone, or when Accept
        // calls no visit at all.
        std::string Text = "?";
        void VisitFormat(const KPAT_FormatClass&) override {}
        void VisitSequence(const KPAT_SequenceClass& Sequence) override {
            // The index can be one past the last member: "at 2" for a sequence of two means that
            // both are finished.
            Text = "at " + std::to_string(Sequence.CurrentEl());
        }
        void VisitAlternate(const KPAT_AlternateClass& Alternate) override {
            Text = Alternate.SelectedEl() < 0 ? "choosing"
                                              : "selected " + std::to_string(Alternate.SelectedEl());
        }
        void VisitOptional(const KPAT_OptionalClass& Optional) override {
            // Indexed by the state's numeric value, so the names must stay in the order of the
            // values 0, 1 and 2.
            static const char* const NamesA[] = {"starting", "left", "right"};
            Text = NamesA[Optional.State()];
        }
        void VisitRepetition(const KPAT_RepetitionClass& Repetition) override {
            // Passes left, then whether a pass is under way: "2,T" is two left with one running.
            // Without a count in the picture the number stays at -1.
            Text = std::to_string(Repetition.RepsLeft()) + "," + (Repetition.InProcess() ? "T" : "F");
        }
    } Reader;
    ElementP->Accept(Reader);
    return Reader.Text;
}

// In the Typing tables Result equals the length of Stored, as in 3 and "Mar". In the Replay table
// a letter is accepted with 1 while nothing is stored.
struct TraceStep {
    char Letter;
    int Result;
    KPAT_FlagsType Flags;
    std::string Stored;
    std::string StateAfter;
};

struct TraceCase {
    const char* Name;
    const char* Picture;
    CallKind Kind;
    std::vector<TraceStep> Steps;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter. Without
// it a failure would show the raw bytes of the struct.
void PrintTo(const TraceCase& Case, std::ostream* StreamP) { *StreamP << Case.Name; }

class CompoundTrace : public testing::TestWithParam<TraceCase> {};

TEST_P(CompoundTrace, AnswersAndStates) {
    const TraceCase& Case = GetParam();
    // The parser gets a local pointer to move, as the case itself is const and belongs to the test
    // framework.
    const char* CursorP = Case.Picture;
    std::unique_ptr<KPAT_ElementClass> Root(KPAT_Parse(CursorP));
    ASSERT_NE(Root, nullptr);
    for (std::size_t Index = 0; Index < Case.Steps.size(); ++Index) {
        const TraceStep& Step = Case.Steps[Index];
        SCOPED_TRACE("step " + std::to_string(Index) + ", letter " + Printable(Step.Letter));
        // One step per call, though ExpectSteps takes a list, so that the state can be read
        // between letters.
        ExpectSteps(*Root, Case.Kind, {{Step.Letter, Step.Result, Step.Flags, Step.Stored}});
        EXPECT_EQ(StateText(Root.get()), Step.StateAfter);
    }
}

const char kEnter = '\r';

// A sequence moves on at the next letter, not when a member fills up. In "{##}##" the '2'
// completes the group but leaves "at 0" without a flag, and '3' makes the move to "at 1". The move
// stands even if that letter is then refused, as with '3' before the '/'. One letter can pass
// several members: 'x' skips both optional groups of "{[a]}{[b]}" and ends "at 2".
INSTANTIATE_TEST_SUITE_P(
    Sequence, CompoundTrace,
    testing::Values(
        TraceCase{"TwoRuns", "{##}##", CallKind::Typing,
                  {{'1', 1, kNoFlags, "1", "at 0"},
                   {'2', 1, kNoFlags, "2", "at 0"},
                   {'3', 1, kNoFlags, "3", "at 1"},
                   {'4', 1, kFilled, "4", "at 1"},
                   {'5', 0, kDone, "", "at 2"},
                   {'6', 0, kDone, "", "at 2"},
                   {kEnter, 0, kDone, "", "at 2"}}},
        TraceCase{"EnterWithPositionsLeft", "{##}##", CallKind::Typing,
                  {{'1', 1, kNoFlags, "1", "at 0"}, {kEnter, 0, kNoFlags, "", "at 0"}}},
        TraceCase{"LiteralOfNextMemberIsNotFilledIn", "{##}/##", CallKind::Typing,
                  {{'1', 1, kNoFlags, "1", "at 0"},
                   {'2', 1, kNoFlags, "2", "at 0"},
                   {' ', 1, kNoFlags, "/", "at 1"}}},
        TraceCase{"RefusedLetterKeepsTheMove", "{##}/##", CallKind::Typing,
                  {{'1', 1, kNoFlags, "1", "at 0"},
                   {'2', 1, kNoFlags, "2", "at 0"},
                   {'3', 0, kNoFlags, "", "at 1"},
                   {'/', 1, kNoFlags, "/", "at 1"}}},
        TraceCase{"AllMembersDoneInOneCall", "{[a]}{[b]}", CallKind::Typing,
                  {{'x', 0, kDone, "", "at 2"}}}),
    [](const testing::TestParamInfo<TraceCase>& Info) { return std::string(Info.param.Name); });

// The first alternative that takes the letter is kept for good: 'm' fills in "Mar", so 'y' can no
// longer reach "May". While none has been selected, a refused letter leaves the choice open. Enter
// is then answered by the last alternative: "{ab,[c]}" is done because [c] may be empty, while
// "{[c],ab}" is not, although its first one may be.
INSTANTIATE_TEST_SUITE_P(
    Alternate, CompoundTrace,
    testing::Values(
        TraceCase{"SharedFirstLetter", "{Mar,May}", CallKind::Typing,
                  {{'m', 3, kFilled, "Mar", "selected 0"}, {'y', 0, kDone, "", "selected 0"}}},
        TraceCase{"SecondTakes", "{Mon,Tue}", CallKind::Typing,
                  {{'T', 3, kFilled, "Tue", "selected 1"}}},
        TraceCase{"NoneTakes", "{Mon,Tue}", CallKind::Typing,
                  {{'x', 0, kNoFlags, "", "choosing"}, {'M', 3, kFilled, "Mon", "selected 0"}}},
        TraceCase{"SelectionStands", "{M#,M?}", CallKind::Typing,
                  {{'M', 1, kNoFlags, "M", "selected 0"},
                   {'x', 0, kNoFlags, "", "selected 0"},
                   {'5', 1, kFilled, "5", "selected 0"}}},
        TraceCase{"EnterLastAlternativeMayBeEmpty", "{ab,[c]}", CallKind::Typing,
                  {{kEnter, 0, kDone, "", "choosing"}}},
        TraceCase{"EnterLastAlternativeRefuses", "{[c],ab}", CallKind::Typing,
                  {{kEnter, 0, kNoFlags, "", "choosing"}}}),
    [](const testing::TestParamInfo<TraceCase>& Info) { return std::string(Info.param.Name); });

// kFilled after the '2' of "[##]AB" speaks for the left part alone, since AB is still to come, and
// the state moves to "right" with the next letter. A first letter that both parts refuse also
// moves there, so a digit typed afterwards is too late. Enter as the first key leaves "starting",
// and the left part can still be entered. Once begun, the left part must be completed: after one
// digit of "[##]" Enter is refused.
INSTANTIATE_TEST_SUITE_P(
    Optional, CompoundTrace,
    testing::Values(
        TraceCase{"LeftThenRight", "[##]AB", CallKind::Typing,
                  {{'1', 1, kNoFlags, "1", "left"},
                   {'x', 0, kNoFlags, "", "left"},
                   {'2', 1, kFilled, "2", "left"},
                   {kEnter, 0, kNoFlags, "", "right"},
                   {'a', 2, kFilled, "AB", "right"},
                   {'b', 0, kDone, "", "right"}}},
        TraceCase{"RightFirst", "[##]AB", CallKind::Typing, {{'a', 2, kFilled, "AB", "right"}}},
        TraceCase{"BothRefuseThenLeftIsGone", "[##]AB", CallKind::Typing,
                  {{'x', 0, kNoFlags, "", "right"}, {'1', 0, kNoFlags, "", "right"}}},
        TraceCase{"EnterFirstGoesToRight", "[##]AB", CallKind::Typing,
                  {{kEnter, 0, kNoFlags, "", "starting"}, {'1', 1, kNoFlags, "1", "left"}}},
        TraceCase{"NoRightPartIsDoneWhenSkipped", "[#]", CallKind::Typing,
                  {{kEnter, 0, kDone, "", "starting"},
                   {'x', 0, kDone, "", "right"},
                   {'1', 0, kDone, "", "right"},
                   {kEnter, 0, kDone, "", "right"}}},
        TraceCase{"LeftMustBeCompleted", "[##]", CallKind::Typing,
                  {{'1', 1, kNoFlags, "1", "left"},
                   {kEnter, 0, kNoFlags, "", "left"},
                   {'2', 1, kFilled, "2", "left"},
                   {kEnter, 0, kDone, "", "right"}}}),
    [](const testing::TestParamInfo<TraceCase>& Info) { return std::string(Info.param.Name); });

// A pass is counted when the next key finds it complete, not when it fills up. So "*3#" still
// shows "3,T" after '1' and "2,T" after '2', while Enter after '1' counts the pass without
// starting another: "2,F". For the same reason the last digit brings no kFilled, and the letter
// after it gets kDone. Without a count, a letter that can't start a new pass ends the repetition.
// Enter inside an unfinished pass, as after "1-" in "*{#-#}", is refused and changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Repetition, CompoundTrace,
    testing::Values(
        TraceCase{"CountThree", "*3#", CallKind::Typing,
                  {{'1', 1, kNoFlags, "1", "3,T"},
                   {'2', 1, kNoFlags, "2", "2,T"},
                   {'3', 1, kNoFlags, "3", "1,T"},
                   {'4', 0, kDone, "", "0,T"},
                   {kEnter, 0, kDone, "", "0,T"}}},
        TraceCase{"CountThreeEnterEnds", "*3#", CallKind::Typing,
                  {{'1', 1, kNoFlags, "1", "3,T"},
                   {'2', 1, kNoFlags, "2", "2,T"},
                   {'3', 1, kNoFlags, "3", "1,T"},
                   {kEnter, 0, kDone, "", "0,T"}}},
        TraceCase{"CountThreeEarlyEnter", "*3#", CallKind::Typing,
                  {{'1', 1, kNoFlags, "1", "3,T"},
                   {kEnter, 0, kNoFlags, "", "2,F"},
                   {'2', 1, kNoFlags, "2", "2,T"},
                   {kEnter, 0, kNoFlags, "", "1,F"},
                   {'x', 0, kNoFlags, "", "1,F"},
                   {'3', 1, kNoFlags, "3", "1,T"},
                   {kEnter, 0, kDone, "", "0,T"}}},
        TraceCase{"NoLimit", "*#", CallKind::Typing,
                  {{'1', 1, kNoFlags, "1", "-1,T"},
                   {'2', 1, kNoFlags, "2", "-1,T"},
                   {kEnter, 0, kDone, "", "-1,F"}}},
        TraceCase{"NoLimitOtherLetterEnds", "*#", CallKind::Typing,
                  {{'1', 1, kNoFlags, "1", "-1,T"}, {'x', 0, kDone, "", "-1,F"}}},
        TraceCase{"NoLimitEnterFirst", "*#", CallKind::Typing, {{kEnter, 0, kDone, "", "-1,F"}}},
        TraceCase{"NoLimitLetterFirst", "*#", CallKind::Typing, {{'x', 0, kDone, "", "-1,F"}}},
        TraceCase{"GroupTyped", "*2{#-}", CallKind::Typing,
                  {{'1', 2, kNoFlags, "1-", "2,T"},
                   {'2', 2, kNoFlags, "2-", "1,T"},
                   {kEnter, 0, kDone, "", "0,T"}}},
        TraceCase{"GroupReplayed", "*2{#-}", CallKind::Replay,
                  {{'1', 1, kNoFlags, "", "2,T"},
                   {'-', 1, kNoFlags, "", "2,T"},
                   {'2', 1, kNoFlags, "", "1,T"},
                   {'-', 1, kNoFlags, "", "1,T"}}},
        TraceCase{"GroupEnterAfterOnePass", "*2{#-}", CallKind::Typing,
                  {{'1', 2, kNoFlags, "1-", "2,T"}, {kEnter, 0, kNoFlags, "", "1,F"}}},
        TraceCase{"CountZero", "*0#", CallKind::Typing,
                  {{'1', 0, kDone, "", "0,F"}, {kEnter, 0, kDone, "", "0,F"}}},
        TraceCase{"CountOneNeverFilled", "*1#", CallKind::Typing,
                  {{'1', 1, kNoFlags, "1", "1,T"}, {'2', 0, kDone, "", "0,T"}}},
        TraceCase{"PassUnderWayRefusesEnter", "*{#-#}", CallKind::Typing,
                  {{'1', 2, kNoFlags, "1-", "-1,T"}, {kEnter, 0, kNoFlags, "", "-1,T"}}},
        TraceCase{"OptionalSubEndsEarlyOnEnter", "*3[#]", CallKind::Typing,
                  {{'1', 1, kNoFlags, "1", "3,T"}, {kEnter, 0, kDone, "", "2,F"}}},
        TraceCase{"OptionalSubEndsEarlyOnLetter", "*3[#]", CallKind::Typing,
                  {{'a', 0, kDone, "", "2,F"}}}),
    [](const testing::TestParamInfo<TraceCase>& Info) { return std::string(Info.param.Name); });

// The steps are chosen to leave the root in a state that would answer the first letter
// differently. After three digits in "{##}##", for example, a further '1' would be the fourth and
// bring kFilled instead of kNoFlags.
TEST(CompoundReset, EveryKindStartsOverAfterReset) {
    // Each picture is typed, reset and typed again with the same answers.
    const std::vector<std::pair<const char*, std::vector<LetterStep>>> Cases = {
        {"{##}##", {{'1', 1, kNoFlags, "1"}, {'2', 1, kNoFlags, "2"}, {'3', 1, kNoFlags, "3"}}},
        {"{Mon,Tue}", {{'t', 3, kFilled, "Tue"}, {'x', 0, kDone, ""}}},
        {"[##]AB", {{'a', 2, kFilled, "AB"}, {'1', 0, kDone, ""}}},
        {"*2#", {{'1', 1, kNoFlags, "1"}, {'2', 1, kNoFlags, "2"}, {'3', 0, kDone, ""}}},
    };
    for (const auto& [Picture, Steps] : Cases) {
        SCOPED_TRACE(Picture);
        const char* CursorP = Picture;
        std::unique_ptr<KPAT_ElementClass> Root(KPAT_Parse(CursorP));
        ASSERT_NE(Root, nullptr);
        ExpectSteps(*Root, CallKind::Typing, Steps);
        // Must reach the members as well as the root: going back to the first member of "{##}##"
        // is not enough if its run still counts two digits as typed.
        Root->ResetState();
        ExpectSteps(*Root, CallKind::Typing, Steps);
    }
}

}  // namespace

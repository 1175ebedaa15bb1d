// Discount texts: what the field shows after normalising is exactly what the
// amount was computed from, so the text read again gives the same amount.
// And the VAT-type check.
#include "base/discount.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "support/tempdir.h"

namespace {

class RecordingPresenter : public MessagePresenter {
 public:
  int showBox(const MessageBoxRequest& request) override {
    numbers.push_back(request.number);
    texts.push_back(request.text);
    return kButtonOk;
  }
  void setStatusText(const std::string&) override {}
  void beep() override {}

  std::vector<int> numbers;
  std::vector<std::string> texts;
};

// A field buffer of width characters and a zero byte, with a guard after it.
struct Field {
  Field(const char* typed, int width) : width(width), buffer(width + 2, '#') {
    std::memset(buffer.data(), ' ', width);
    std::memcpy(buffer.data(), typed, std::min<size_t>(std::strlen(typed), width));
    buffer[width] = '\0';
  }
  char* text() { return buffer.data(); }
  std::string Trimmed() const {
    std::string s(buffer.data(), width);
    s.erase(0, s.find_first_not_of(' '));
    return s;
  }
  int width;
  std::vector<char> buffer;
};

// The field is blanks with the text right-aligned, a zero byte after it and
// nothing written beyond.
void ExpectField(const Field& f, const std::string& shown) {
  std::string expected = std::string(f.width - shown.size(), ' ') + shown;
  EXPECT_EQ(std::string(f.buffer.data(), f.width), expected);
  EXPECT_EQ(f.buffer[f.width], '\0');
  EXPECT_EQ(f.buffer[f.width + 1], '#');
}

TEST(DiscountTextTest, DiscountOnAnAmount) {
  struct Case {
    const char* typed;
    int width;
    double amount;
    const char* shown;
    double discount;
  } cases[] = {
      {"10+5", 10, 1000.0, "10+5%", 145.00},
      {"10.50+5.25", 10, 1000.0, "10.5+5.25%", 151.99},  // 895.00, then 848.0125
      // Only what fits in ten characters counts: text and amount agree.
      {"12.5+12.5+12.5", 15, 1000.0, "12.5+12.5%", 234.38},
      {"1+1+1+1+1+1", 12, 1000.0, "1+1+1+1+1%", 49.01},  // five at most
      {"10+5+5", 6, 1000.0, "10+5%", 145.00},            // the width limits too
      {"10%", 10, 1000.0, "10%", 100.00},
      {"10%+5%", 10, 1000.0, "10+5%", 145.00},
      {"10++5", 10, 1000.0, "10+5%", 145.00},  // a missing one is absent
      {" 10 + 5 ", 10, 1000.0, "10+5%", 145.00},
      {"0+10", 10, 1000.0, "0+10%", 100.00},
      {"1.005+5", 10, 1000.0, "1+5%", 59.50},  // "%.2f" of 1.005 (1.00499...) is 1.00
      {"+", 10, 1000.0, "", 0.0},
      {"10+5", 10, 0.0, "10+5%", 0.0},
      // Amounts.
      {"50", 10, 1000.0, "50.00", 50.00},
      {"50.555", 10, 1000.0, "50.56", 50.56},  // the shown amount is the discount
      {"12345678", 10, 1000.0, "12345678.0", 12345678.0},  // fewer decimals fit
      {"0", 10, 1000.0, "", 0.0},
      {"0.004", 10, 1000.0, "", 0.0},
      {"-5", 10, 1000.0, "", 0.0},
      {"abc", 10, 1000.0, "", 0.0},
      {"", 10, 1000.0, "", 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Field f(c.typed, c.width);
    double discount = -1.0;
    EXPECT_EQ(ApplyDiscountText(f.text(), c.width, c.amount, &discount), 1);
    EXPECT_EQ(CompareAmounts(discount, c.discount), 0) << discount;
    ExpectField(f, c.shown);
    // What is stored means what was computed.
    Field again(f.Trimmed().c_str(), c.width);
    double second = -1.0;
    ApplyDiscountText(again.text(), c.width, c.amount, &second);
    EXPECT_EQ(second, discount);
    ExpectField(again, c.shown);
  }
}

TEST(DiscountTextTest, OnlyTheFieldsWidthIsRead) {
  char text[] = "50   +5";
  double discount = 0.0;
  ApplyDiscountText(text, 5, 1000.0, &discount);
  EXPECT_EQ(discount, 50.0);
  EXPECT_STREQ(text, "50.00");
}

// The line's chain keeps every percentage its field's width holds: 10, 14
// and 20 characters.
TEST(DiscountTextTest, GrossOfANetLineAmount) {
  struct Case {
    const char* typed;
    int width;
    double net;
    const char* shown;
    double gross;
  } cases[] = {
      {"10+5", 10, 855.0, "10+5%", 1000.00},
      {"10.50+5.25", 10, 848.0125, "10.5+5.25%", 1000.00},
      {"12.5+12.5+12.5", 10, 765.63, "12.5+12.5%", 1000.01},
      {"12.5+12.5+12.5", 15, 765.63, "12.5+12.5+12.5%", 1142.86},
      {"22+14+19.9", 10, 129.21, "22+14%", 192.62},
      {"22+14.0+19.91%", 14, 129.21, "22+14+19.91%", 240.51},
      {"22+14.0+19.91%", 20, 129.21, "22+14+19.91%", 240.51},
      {"10+5+2.5+1.25+0.5", 10, 819.09, "10+5+2.5%", 982.56},
      {"10+5+2.5+1.25+0.5", 14, 819.09, "10+5+2.5+1.25%", 995.00},
      {"10+5+2.5+1.25+0.5", 20, 819.09, "10+5+2.5+1.25+0.5%", 1000.00},
      {"0+10", 10, 900.0, "10%", 1000.00},  // only percentages above 0
      {"-5+10", 10, 900.0, "10%", 1000.00},
      {"50", 10, 950.0, "50.00", 1000.00},
      {"0", 10, 950.0, "", 950.00},
      {"abc", 10, 950.0, "", 950.00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " in " + std::to_string(c.width));
    Field f(c.typed, c.width);
    double gross = -1.0;
    EXPECT_EQ(ApplyLineDiscountText(f.text(), c.width, c.net, &gross), 1);
    EXPECT_EQ(CompareAmounts(gross, c.gross), 0) << gross;
    ExpectField(f, c.shown);
    // The stored text leads back to the net: each percentage taken of what
    // the ones before it left.
    Field again(f.Trimmed().c_str(), c.width);
    double back = -1.0;
    ApplyLineDiscountText(again.text(), c.width, c.net, &back);
    EXPECT_EQ(back, gross);
    ExpectField(again, c.shown);
    if (std::strlen(c.shown) <= static_cast<size_t>(kDiscountTextMax)) {
      double discount = 0.0;
      ApplyDiscountText(again.text(), c.width, gross, &discount);
      EXPECT_EQ(CompareAmounts(gross - discount, c.net), 0) << gross << " - " << discount;
    }
  }
}

// A line discount of 100 % or more cannot be taken back from the net: the
// user is told, and the text stays as typed to be corrected.
TEST(DiscountTextTest, AFullLineDiscountIsRefused) {
  struct Recorder : MessagePresenter {
    int showBox(const MessageBoxRequest& r) override {
      numbers.push_back(r.number);
      return 0;
    }
    void setStatusText(const std::string&) override {}
    void beep() override {}
    std::vector<int> numbers;
  } boxes;
  SetMessagePresenter(&boxes);
  SetLanguageDir(QV_SOURCE_DIR "/resources/lang/ENG");
  for (const char* typed : {"10+100%", "100%", "150+5"}) {
    SCOPED_TRACE(typed);
    boxes.numbers.clear();
    Field f(typed, 14);
    double gross = -1.0;
    EXPECT_EQ(ApplyLineDiscountText(f.text(), 14, 900.0, &gross), 0);
    EXPECT_EQ(gross, 900.0);
    std::string left = f.Trimmed();
    left.erase(left.find_last_not_of(' ') + 1);
    EXPECT_EQ(left, typed);
    EXPECT_EQ(boxes.numbers, std::vector<int>{kMsgFullLineDiscount});
  }
  SetLanguageDir(nullptr);
  SetMessagePresenter(nullptr);
}

TEST(DiscountTextTest, TheFieldCheckNormalisesAndAccepts) {
  Field chain("10+5", 10);
  EXPECT_EQ(v_disc(chain.text(), 10), 1);
  ExpectField(chain, "10+5%");
  Field amount("25", 10);
  EXPECT_EQ(v_disc(amount.text(), 10), 1);
  ExpectField(amount, "25.00");
  Field junk("abc", 10);
  EXPECT_EQ(v_disc(junk.text(), 10), 1);
  ExpectField(junk, "");
}

// The VAT type's message in a scratch language folder.
class FieldCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(dir.file("IS.TXT")) << "4014\tbad\n";
    SetLanguageDir(dir.path().c_str());
    SetMessagePresenter(&presenter);
  }
  void TearDown() override {
    SetLanguageDir(nullptr);
    SetMessagePresenter(nullptr);
  }

  qvtest::TempDir dir;
  RecordingPresenter presenter;
};

TEST_F(FieldCheckTest, VatType) {
  struct Case {
    const char* value;
    int result;
  } cases[] = {{"0", 1}, {"1", 1}, {"2", 1}, {"2x", 1}, {"3", 0}, {" ", 0}, {"", 0}, {"a", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    presenter.numbers.clear();
    EXPECT_EQ(v_flgvat(c.value), c.result);
    EXPECT_EQ(presenter.numbers, c.result ? std::vector<int>{} : std::vector<int>{kMsgBadVatType});
  }
}

}  // namespace

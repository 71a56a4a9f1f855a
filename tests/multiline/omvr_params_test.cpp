// The ОМВР configuration's fields from and back into the site's records.

#include "multiline/omvr_params.h"

#include <gtest/gtest.h>

namespace {

using multiline::OmvrFieldsFrom;
using multiline::StoreOmvrFields;

// Fills the fields from one set of records, spoils seven of them one at a time to see the
// refusals, then stores edited fields into the same records and reads them back. The pause and
// length are shown as ten times their byte: 20 gives "200" and 15 gives "150".
TEST(OmvrParams, FieldsRoundTripWithUnitsAndChecks) {
  std::array<uint8_t, 10> params{47, 5, 0xF1, 4, 20, 15, 4, 4, 0x26, 0};
  std::array<uint16_t, 3> dial{1000, 80, 60};
  multiline::OmvrParamFields f = OmvrFieldsFrom(params, dial);
  EXPECT_EQ(f.ZaprosPauseEdit, "200");
  EXPECT_EQ(f.ZaprosLengthEdit, "150");
  EXPECT_TRUE(f.AONCB && f.AutoReceiveCB && f.CheckHighCB && f.CheckGudokCB && f.SendRBCB);
  EXPECT_TRUE(f.BR100 && f.HaveParallCB && f.HaveKvantCB);
  EXPECT_FALSE(OmvrFieldsFrom({0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0}, dial).BR100);

  // Refused: outside a field's bytes or its dialling limits, a slip, or an
  // empty field (300 attempts once went to the unit as 44).
  const struct {
    // A pointer to member lets one loop put the bad text into a different field of a fresh copy
    // for each row.
    std::string multiline::OmvrParamFields::*field;
    const char* text;
    const char* refusal;
  } kRefused[] = {
      {&multiline::OmvrParamFields::AttemptsEdit, "300", "Число попыток: Значение «300» не принято: введите число от 0 до 255"},
      {&multiline::OmvrParamFields::ZaprosPauseEdit, "2560", "Пауза перед запросом (мс): Значение «2560» не принято"},
      {&multiline::OmvrParamFields::GudokEdit, "", "Гудок подсоединения: Значение «» не принято"},
      {&multiline::OmvrParamFields::ReceiveTimeOutEdit, "5,5", "Таймаут приема блока (сек): Значение «5,5» не принято"},
      {&multiline::OmvrParamFields::PauseEdit, "9999", "Пауза между цифрами: Значение «9999» не принято: введите число от 800 до 3340"},
      {&multiline::OmvrParamFields::RazmEdit, "59", "Время размыкания: Значение «59» не принято"},
      {&multiline::OmvrParamFields::ZamEdit, "40x", "Время замыкания: Значение «40x» не принято"},
  };
  for (const auto& c : kRefused) {
    multiline::OmvrParamFields wrong = f;
    wrong.*c.field = c.text;
    const std::string refusal = multiline::OmvrFieldsRefusal(wrong);
    // rfind from position 0 can match only at the start, so a row may give just the beginning of
    // the message.
    EXPECT_EQ(refusal.rfind(c.refusal, 0), 0u) << refusal;
  }
  EXPECT_EQ(multiline::OmvrFieldsRefusal(f), "");

  f.ZaprosPauseEdit = "155";  // stored as 15, shown as 150 next time
  f.AttemptsEdit = "30";
  f.PauseEdit = "800";
  f.RazmEdit = "187";
  f.ZamEdit = "40";
  f.SendRBCB = false;
  f.HaveKvantCB = false;
  params[0] = 99;
  ASSERT_EQ(multiline::OmvrFieldsRefusal(f), "");
  StoreOmvrFields(f, &params, &dial);
  EXPECT_EQ(params[0], 99);  // not the dialog's
  EXPECT_EQ(params[1], 30);
  EXPECT_EQ(params[4], 15);
  // Unticking one box clears one bit and leaves its neighbours: 0xF1 becomes 0xF0 here, and 0x26
  // becomes 0x22 below.
  EXPECT_EQ(params[2], 0xF0);
  EXPECT_EQ(params[8], 0x22);
  unsigned sum = 0;
  for (int i = 1; i <= 8; ++i) sum += params[i];
  // The last byte is the sum of bytes 1 to 8 cut to 8 bits, without byte 0. With the unedited
  // bytes as they came, 30+240+4+15+15+4+4+34 = 346 is stored as 90.
  EXPECT_EQ(params[9], static_cast<uint8_t>(sum));
  EXPECT_EQ(dial, (std::array<uint16_t, 3>{800, 187, 40}));
  EXPECT_EQ(OmvrFieldsFrom(params, dial).ZaprosPauseEdit, "150");
}

}  // namespace

// The ОМВР configuration's fields from and back into the site's records.

#include "multiline/omvr_params.h"

#include <gtest/gtest.h>

namespace {

using multiline::OmvrFieldsFrom;
using multiline::StoreOmvrFields;

TEST(OmvrParams, FieldsRoundTripWithUnitsAndChecks) {
  std::array<uint8_t, 10> params{47, 5, 0xF1, 4, 20, 15, 4, 4, 0x26, 0};
  std::array<uint16_t, 3> dial{1000, 80, 60};
  multiline::OmvrParamFields f = OmvrFieldsFrom(params, dial);
  EXPECT_EQ(f.ZaprosPauseEdit, "200");
  EXPECT_EQ(f.ZaprosLengthEdit, "150");
  EXPECT_TRUE(f.AONCB && f.AutoReceiveCB && f.CheckHighCB && f.CheckGudokCB && f.SendRBCB);
  EXPECT_TRUE(f.BR100 && f.HaveParallCB && f.HaveKvantCB);
  EXPECT_FALSE(OmvrFieldsFrom({0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0}, dial).BR100);

  f.ZaprosPauseEdit = "155";  // stored as 15, shown as 150 next time
  f.AttemptsEdit = "300";     // low 8 bits: 44
  f.PauseEdit = "500";
  f.RazmEdit = "200";
  f.ZamEdit = "0";
  f.SendRBCB = false;
  f.HaveKvantCB = false;
  params[0] = 99;
  StoreOmvrFields(f, &params, &dial);
  EXPECT_EQ(params[0], 99);  // not the dialog's
  EXPECT_EQ(params[1], 44);
  EXPECT_EQ(params[4], 15);
  EXPECT_EQ(params[2], 0xF0);
  EXPECT_EQ(params[8], 0x22);
  unsigned sum = 0;
  for (int i = 1; i <= 8; ++i) sum += params[i];
  EXPECT_EQ(params[9], static_cast<uint8_t>(sum));
  EXPECT_EQ(dial, (std::array<uint16_t, 3>{800, 187, 40}));
  EXPECT_EQ(OmvrFieldsFrom(params, dial).ZaprosPauseEdit, "150");

  // Above the upper limits and empty fields.
  f.PauseEdit = "9999";
  f.RazmEdit = "";
  f.ZamEdit = "168";
  f.GudokEdit = "";
  StoreOmvrFields(f, &params, &dial);
  EXPECT_EQ(dial, (std::array<uint16_t, 3>{3340, 60, 167}));
  EXPECT_EQ(params[6], 0);
}

}  // namespace

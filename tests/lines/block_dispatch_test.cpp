// The line search's choice of window by the device's identity: every row
// of the test and setup tables, with the edges of the ID, version,
// sub-variant and held-key conditions.

#include "lines/block_dispatch.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One case of the test-window table. The first four fields are copied into the device record,
// alt_ctrl goes to the function as its own argument, and test_window is the class name wanted
// back.
struct Row {
  uint8_t kind;
  uint8_t id;
  uint16_t version;
  uint8_t sub_variant2;
  bool alt_ctrl;
  const char* test_window;
};

// Leaves out alt_ctrl, which is a state of the keyboard and not of the device. Fields of
// SRufDevice not set here keep their defaults, so no row can depend on them.
SRufDevice Device(const Row& r) {
  SRufDevice d;
  d.kind = r.kind;
  d.id = r.id;
  d.version = r.version;
  d.sub_variant2 = r.sub_variant2;
  return d;
}

TEST(BlockDispatch, TestActionByIdentity) {
  // Neighbouring rows differ in one condition to pin its edge. Kind 2 with ID 16 changes window
  // between versions 99 and 100, while ID 14 keeps TEgzTestForm even at 300. Kind 33 with
  // sub-variant 16 is decided before the version is looked at: 0x0601 gives TZodvSetupForm once
  // the sub-variant is 0. For kind 41 the held keys turn TFormLoRa into TBrPos at sub-variant 20.
  const Row rows[] = {
      {2, 16, 99, 0, false, "TEgzTestForm"},   {2, 16, 100, 0, false, "TEgz2sTst"},
      {2, 15, 100, 0, false, "TEgz2sTst"},     {2, 14, 300, 0, false, "TEgzTestForm"},
      {3, 0, 0, 0, false, "TLbnTestForm"},     {4, 0, 0, 0, false, "TTuoTestForm"},
      {5, 0, 0, 0, false, "TTuoTestForm"},     {6, 0, 0, 0, false, "TUvlTestForm"},
      {7, 0, 0, 0, false, "TNztTestForm"},     {9, 0, 0, 0, false, "TOMVRTestForm"},
      {10, 92, 0, 0, false, "TGpn2Test"},      {10, 95, 0, 0, false, "TGpn2Test"},
      {10, 91, 0, 0, false, "TGpnTestForm"},   {11, 0, 0, 0, false, "TZMITestForm"},
      {12, 72, 0, 0, false, "TZdtTestForm"},   {16, 0, 0, 0, false, "TUoTestForm"},
      {17, 0, 0, 0, false, "TKZATestForm2"},   {18, 0, 0, 0, false, "TGevTestForm"},
      {19, 0, 0, 0, false, "TRvkTestForm"},    {24, 0, 0, 0, false, "TFSelZfr"},
      {26, 1, 0, 0, false, "TFnvTMSetupForm"}, {26, 3, 0, 0, false, "TFnvTMSetupForm"},
      {26, 2, 0, 0, false, "TAllTestForm"},    {26, 4, 0, 0, false, "TFnvT2SetupForm"},
      {26, 5, 0, 0, false, "EditFnvTParams"},  {28, 0, 0, 0, false, "TDrbfTestForm"},
      {29, 0, 0, 0, false, "TAozrTestForm"},   {30, 0, 0, 0, false, "TOkvSetupForm"},
      {31, 0, 0, 0, false, "TUpsTestForm"},    {32, 0, 0, 0, false, "TEgz5TestForm"},
      {33, 7, 0x0601, 16, false, ""},          {33, 7, 0x0601, 0, false, "TZodvSetupForm"},
      {33, 7, 0x0501, 0, false, "TFnvmSetupForm"}, {34, 93, 0, 0, false, "TLbn8TestForm"},
      {35, 210, 0, 0, false, "TCoTestForm"},   {35, 211, 0, 0, false, "TFormZot"},
      {35, 212, 0, 0, false, ""},              {36, 0, 0, 0, false, "TTestLBN64"},
      {38, 118, 0, 0, false, "TZodTestForm"},  {39, 0, 0, 0, false, "TTestTuor"},
      {40, 0, 0, 0, false, "TTestLbns"},       {41, 94, 0, 20, false, "TFormLoRa"},
      {41, 94, 0, 20, true, "TBrPos"},         {41, 94, 0, 0, false, "TGpnE"},
      {42, 0, 0, 0, false, "TZSFTestForm"},    {43, 0, 0, 0, false, "TFormDimel"},
      {44, 0, 0, 0, false, "TLziTestForm"},    {45, 0, 0, 0, false, "TFormFilore"},
      {46, 0, 0, 0, false, "TFormTuron"},      {48, 0, 0, 0, false, "TFnvmSetupForm"},
      {49, 0, 0, 0, false, "TFormVOrorad"},
  };
  // EXPECT lets the loop run on after a mismatch, so one run lists the wrong rows, and the
  // streamed kind, ID and version tell which they are.
  for (const Row& r : rows)
    EXPECT_EQ(lines::TestWindowClass(Device(r), r.alt_ctrl), r.test_window)
        << "kind " << int(r.kind) << " id " << int(r.id) << " version " << r.version;
  // Every kind the table does not name falls back to the generic window.
  for (uint8_t kind : {0, 1, 8, 13, 14, 15, 20, 21, 22, 23, 25, 27, 37, 47, 50, 200})
    EXPECT_EQ(lines::TestWindowClass(Device({kind, 0, 0, 0, false, ""}), false), "TAllTestForm") << int(kind);
}

TEST(BlockDispatch, SetupActionByIdentity) {
  // Setup has its own table: kind 28 opens EditDrbfParams here but TDrbfTestForm for the test
  // action. The version is not set in these rows. Kinds 38 and 0 expect the literal name NoSetup,
  // unlike the generic window that the test action falls back to.
  struct SetupRow {
    uint8_t kind, id, sub_variant2;
    const char* window;
  } rows[] = {{26, 1, 0, "TFnvTMSetupForm"}, {26, 2, 0, "TAllTestForm"}, {26, 4, 0, "TFnvT2SetupForm"},
              {26, 9, 0, "EditFnvTParams"},  {33, 0, 16, ""},             {33, 0, 0, "TFnvmSetupForm"},
              {48, 0, 0, "TFnvmSetupForm"},  {28, 0, 0, "EditDrbfParams"}, {17, 0, 0, "EditDrbfParams"},
              {24, 0, 0, "TPuskoNal"},       {6, 0, 0, "device_UVL"},     {38, 0, 0, "NoSetup"},
              {0, 0, 0, "NoSetup"}};
  for (const auto& r : rows) {
    // A fresh record for each row, so nothing carries over from the row before.
    SRufDevice d;
    d.kind = r.kind;
    d.id = r.id;
    d.sub_variant2 = r.sub_variant2;
    EXPECT_EQ(lines::SetupWindowClass(d), r.window) << int(r.kind);
  }
}

}  // namespace

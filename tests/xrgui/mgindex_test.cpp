#include "xrgui/mgindex.h"

#include <algorithm>

#include "gui_fixture.h"
#include "platform/table/table.h"
#include "platform/toolkit/toolkit.h"

namespace xr {
namespace {

namespace tb = xr::table;
namespace tk = xr::toolkit;

class IndexBuilder : public testing::GuiFolderTest {
 protected:
  void TearDown() override {
    tk::reset();
    GuiFolderTest::TearDown();
  }
  // A table of `n` records with names in falling order; every `deleted`th
  // record marked deleted (0: none).
  void make(const std::string& name, int n, int deleted = 0) {
    tb::Session& s = tb::session();
    ASSERT_EQ(s.create(name, {{"NAME", 'C', 8, 0}}), 0);
    s.select(0);
    ASSERT_EQ(s.use(name), 0);
    for (int i = 0; i < n; ++i) {
      s.append_blank();
      char buf[16];
      std::snprintf(buf, sizeof buf, "N%05d", n - i);
      s.put("NAME", Value(buf));
      if (deleted && (i + 1) % deleted == 0) s.mark_deleted();
    }
    s.close();
  }
  std::vector<std::string> meters() const {
    std::vector<std::string> out;
    for (const std::string& e : boxes_.events)
      if (e.rfind("meter ", 0) == 0) out.push_back(e);
    return out;
  }
};

TEST(IndexMeter, Texts) {
  // The bar shows the integer part of r / total x 100.
  const MeterTexts m = XRMGMETER(50, 200);
  EXPECT_EQ(m.percent, 25);
  EXPECT_EQ(m.record, "        50");
  EXPECT_EQ(m.percentage, "    25.00%");
  EXPECT_EQ(XRMGMETER(100, 200).percentage, "    50.00%");
  EXPECT_EQ(XRMGMETER(1, 3).percent, 33);
  EXPECT_EQ(XRMGMETER(7, 0).percent, 0);
}

TEST_F(IndexBuilder, MeterStepFollowsTheRecordCount) {
  struct {
    int records;
    long step;
    std::size_t updates;
  } cases[] = {{250, 2, 125}, {80, 1, 80}, {100, 1, 100}, {101, 1, 101}, {1000, 10, 100}};
  for (const auto& c : cases) {
    boxes_.events.clear();
    const std::string name = "T" + std::to_string(c.records);
    make(name, c.records);
    XR_MGINDEX(name, "NAME", name + "_IX");
    EXPECT_EQ(INCREMENTO(), c.step) << c.records;
    EXPECT_EQ(meters().size(), c.updates) << c.records;
    EXPECT_FALSE(tk::is_window_defined("XR_MGIndexMenu"));
    tb::Session& s = tb::session();
    s.select(0);
    ASSERT_EQ(s.use(name), 0);
    ASSERT_EQ(s.open_index(name + "_IX"), 0);
    s.go_top();
    EXPECT_EQ(s.get("NAME").as_text(), "N00001  ");  // the index is in key order
    s.close();
  }
}

TEST_F(IndexBuilder, WindowAndPack) {
  make("P", 200, 4);
  XR_MGINDEX("P", "NAME", "P_IX", Value("pack"));
  const tk::Window* w = boxes_.shown("XR_MGIndexMenu");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->spec.title, " Creando Indices ");
  EXPECT_EQ(w->spec.kind, tk::WindowKind::Modal);
  EXPECT_EQ(w->width(), 330);
  EXPECT_EQ(w->height(), 150);
  struct {
    const char* name;
    int col, row, width, height;
    const char* caption;
    tk::Rgb color;
  } controls[] = {
      {"LOpcionPack", 10, 10, 400, 20, "Opcion PACK: NO", {0, 0, 255}},
      {"LInxNombre", 10, 50, 100, 20, "Indexando", {0, 0, 255}},
      {"TInxNombre", 100, 50, 100, 20, "         0", {255, 0, 0}},
      {"LRegistro", 10, 70, 110, 20, "Registro N\xb0:", {255, 0, 0}},
      {"TRegistro", 120, 70, 100, 20, "         0", {255, 0, 0}},
      {"LPorcentaje", 10, 90, 120, 20, "Generado el ->", {255, 0, 0}},
      {"TPorcentaje", 120, 90, 100, 20, "         0", {255, 0, 0}},
  };
  for (const auto& c : controls) {
    const tk::Control* k = w->find(c.name);
    ASSERT_NE(k, nullptr) << c.name;
    EXPECT_EQ(k->kind, tk::ControlKind::Label);
    EXPECT_EQ(std::vector<int>({k->col, k->row, k->width, k->height}), std::vector<int>({c.col, c.row, c.width, c.height}))
        << c.name;
    EXPECT_EQ(k->caption, c.caption);
    EXPECT_EQ(k->font.name, "Courier New");
    EXPECT_EQ(k->font.size, 10);
    EXPECT_EQ(k->font_color, c.color);
  }
  const tk::Control* bar = w->find("PProgressIndex");
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->kind, tk::ControlKind::ProgressBar);
  EXPECT_EQ(std::vector<int>({bar->col, bar->row, bar->width, bar->height, bar->range_min, bar->range_max}),
            std::vector<int>({10, 30, 300, 15, 0, 100}));
  // 200 records, 50 deleted: packed to 150; the meter counts over what is left.
  tb::Session& s = tb::session();
  s.select(0);
  ASSERT_EQ(s.use("P"), 0);
  EXPECT_EQ(s.record_count(), 150u);
  s.close();
  const auto m = meters();
  ASSERT_EQ(m.size(), 75u);  // step 2 from the 200 records before packing
  // Every second record from the first on: the last update is at 149.
  EXPECT_EQ(m.front(), "meter bar=0 TInxNombre=\"P_IX\" TRegistro=\"         1\" TPorcentaje=\"     0.00%\"");
  EXPECT_EQ(m.back(), "meter bar=99 TInxNombre=\"P_IX\" TRegistro=\"       149\" TPorcentaje=\"    99.00%\"");
}

}  // namespace
}  // namespace xr

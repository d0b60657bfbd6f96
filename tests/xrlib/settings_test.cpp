#include "xrlib/settings.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/eval/eval.h"
#include "platform/table/table.h"
#include "platform/toolkit/toolkit.h"
#include "xrlib/log.h"

namespace xr {
namespace {

int g_side_effects = 0;

XR_EVAL_FUNCTIONS(settings_test) {
  eval::define("T_SIDE", [](eval::Args&) {
    ++g_side_effects;
    return Value(true);
  });
}

class Settings : public ::testing::Test {
 protected:
  void SetUp() override {
    eval::variables().clear();
    log_ = ::testing::TempDir() + "settings_test.log";
    std::remove(log_.c_str());
    XRLOGSETFILE(log_);
    old_ = toolkit::set_presenter(&boxes_);
  }
  void TearDown() override {
    toolkit::set_presenter(old_);
    XRLOGSETFILE("");
    std::remove(log_.c_str());
  }
  std::string logged() const {
    std::string all;
    for (const auto& b : boxes_.boxes) all += b.text;
    return all;
  }
  const Value* var(const char* name) { return eval::variables().find(name); }

  std::string log_;
  toolkit::RecordingPresenter boxes_;
  toolkit::Presenter* old_ = nullptr;
};

TEST_F(Settings, SetupSwitchesSettingsAndDefinesNames) {
  eval::settings().exact = false;
  EXPECT_TRUE(XR_SETUP());
  EXPECT_TRUE(eval::settings().exact);
  EXPECT_TRUE(table::session().hide_deleted());
  EXPECT_TRUE(run_settings().menus_wrap);
  EXPECT_FALSE(run_settings().escape_interrupts);
  EXPECT_EQ(run_settings().typeahead, 80);
  EXPECT_EQ(run_settings().date_format, "dd/mm/yy");
  struct Case { const char* name; int code; } cases[] = {
      {"K_UP", 5}, {"K_CTRL_UP", 397}, {"K_ALT_PGDN", 417}, {"K_RETURN", 13},
      {"K_CTRL_RET", 10}, {"K_ALT_ESC", 257}, {"KP_CTRL_PLUS", 400}, {"KP_ALT_5", 5},
      {"K_SH_TAB", 271}, {"K_CTRL_BS", 127}, {"K_ALT_TAB", 421},
      {"K_CTRL_A", 1}, {"K_CTRL_Z", 26}, {"K_ALT_A", 286}, {"K_ALT_M", 306}, {"K_ALT_Z", 300},
      {"K_ALT_1", 376}, {"K_ALT_9", 384}, {"K_ALT_0", 385},
      {"K_F1", 28}, {"K_F2", -1}, {"K_F10", -9}, {"K_F11", -40}, {"K_F12", -41},
      {"K_CTRL_F1", -20}, {"K_CTRL_F10", -29}, {"K_CTRL_F12", -45},
      {"K_ALT_F1", -30}, {"K_ALT_F10", -39}, {"K_ALT_F11", -46},
      {"K_SH_F1", -10}, {"K_SH_F10", -19}, {"K_SH_F11", -42}, {"K_SH_F12", -43},
  };
  for (const auto& c : cases) {
    ASSERT_NE(var(c.name), nullptr) << c.name;
    EXPECT_EQ(*var(c.name), Value(c.code)) << c.name;
  }
  EXPECT_EQ(*var("GBL_COMILLAS"), Value("\""));
  EXPECT_EQ(*var("LETRA_V"), Value("V"));
  eval::settings().exact = false;
}

TEST_F(Settings, ParserAssignsExistingVariables) {
  eval::variables().set("CFG_PATH", Value());
  eval::variables().set("CFG_MODE", Value(0));
  EXPECT_EQ(XR_PARSER(Value("CFG"), Value("PATH=C:\\x // MODE = 2//")), 2);
  EXPECT_EQ(*var("CFG_PATH"), Value("C:\\x"));
  EXPECT_EQ(*var("CFG_MODE"), Value("2"));  // always as text
  EXPECT_EQ(XR_PARSER(Value("CFG"), Value("   ")), 0);
  EXPECT_EQ(XR_PARSER(Value("cfg"), Value("mode=a=b")), 1);  // names in any case
  EXPECT_EQ(*var("CFG_MODE"), Value("a=b"));
  EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(Settings, ParserErrors) {
  eval::variables().set("CFG_A", Value());
  EXPECT_EQ(XR_PARSER(Value("CFG"), Value("A=1//B")), -1);
  EXPECT_EQ(*var("CFG_A"), Value("1"));  // assigned before the error stays
  EXPECT_NE(logged().find("XR_PARSER 003E: PARAMETRO INVALIDO, NO TIENE SIGNO 'IGUAL' ('='): B"),
            std::string::npos);
  EXPECT_EQ(XR_PARSER(Value("CFG"), Value("NOPE=1")), -1);
  EXPECT_NE(logged().find("XR_PARCER 004E: PARAMETRO 'NOPE' ES INCORRECTO O NO ESTA DEFINIDA LA "
                          "VARIABLE :CFG_NOPE"),
            std::string::npos);
  EXPECT_EQ(XR_PARSER(Value("CFG")), -1);
  EXPECT_NE(logged().find("XR_PARSER 001E: FALTA UNO O MAS PARAMETROS"), std::string::npos);
  EXPECT_EQ(XR_PARSER(Value("CFG"), Value()), -1);
  EXPECT_NE(logged().find("XR_PARSER 002E: PARAMETRO 'PARAM' (SEGUNDO) ES NULO"), std::string::npos);
  EXPECT_EQ(boxes_.boxes.size(), 4u);  // each of the four entries is also shown
}

TEST_F(Settings, NamesFromOptionsAreNeverEvaluated) {
  eval::variables().set("CFG_A", Value());
  g_side_effects = 0;
  EXPECT_EQ(XR_PARSER(Value("CFG"), Value("A+T_SIDE()=1")), -1);
  EXPECT_EQ(XR_PARSER(Value("T_SIDE() .OR. CFG"), Value("A=1")), -1);
  EXPECT_FALSE(XR_ISVAR("T_SIDE()"));
  EXPECT_FALSE(XR_ISVARDEFINED("T_SIDE()"));
  EXPECT_EQ(XR_VARTYPE("T_SIDE()"), "");
  EXPECT_EQ(g_side_effects, 0);
  EXPECT_EQ(*var("CFG_A"), Value());
}

TEST_F(Settings, IsVarAndVarType) {
  eval::variables().set("N1", Value(1));
  eval::variables().set("D1", Value::date({2024, 1, 31}));
  eval::variables().set("U1", Value());
  struct Case { const char* name; bool is_var; const char* type; } cases[] = {
      {"N1", true, "N"}, {"n1", true, "N"}, {" D1", true, "D"}, {"U1", true, "U"},
      {"NOSUCHVAR", false, ""}, {"1+1", false, ""}, {"", false, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(XR_ISVAR(c.name), c.is_var) << c.name;
    EXPECT_EQ(XR_ISVARDEFINED(c.name), c.is_var) << c.name;
    EXPECT_EQ(XR_VARTYPE(c.name), c.type) << c.name;
  }
  EXPECT_FALSE(XR_ISVAR("MAIN.BTN_OK"));
  toolkit::define_window({.name = "Main"});
  toolkit::define_control("Main", "btn_ok");
  EXPECT_TRUE(XR_ISVAR("MAIN.BTN_OK"));  // asks the toolkit for the control
  EXPECT_FALSE(XR_ISVARDEFINED("MAIN.BTN_OK"));
  toolkit::release_control("MAIN", "BTN_OK");
  EXPECT_FALSE(XR_ISVAR("MAIN.BTN_OK"));
  toolkit::release_window("Main");
  // A failed test leaves the evaluator as it was.
  EXPECT_TRUE(eval::evaluate("N1 + 1").ok());
}

}  // namespace
}  // namespace xr

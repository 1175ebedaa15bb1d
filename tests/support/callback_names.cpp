/*
 * Reads screen files as text and tests that the callback names written in them resolve.
 * CheckContentCallbacks walks both language folders, drops the files ModuleFormScreens lists
 * unless the caller brings their table, and hands the rest to CallbackNames. That parser follows
 * the current section to decide which tokens of a line are names, splits lines with Tokens and
 * gathers the names through AddName. Each name carries its file and line number, which the test
 * trace prints when an expectation fails.
 */
#include "support/callback_names.h"

namespace qvtest {

std::vector<std::string> Tokens(const std::string& line) {
  std::vector<std::string> out;
  char token[600];
  const char* cursor = line.c_str();
  while (ReadToken(token, &cursor)) out.push_back(Trimmed(token));
  return out;
}

// Empty names and NONE are dropped here, so callers may pass a token without testing it first. The
// comparison with NONE is exact in case.
void AddName(const std::string& text, const std::string& where, std::vector<NameUse>* uses) {
  std::string name(CallbackName(Trimmed(text)));
  if (!name.empty() && name != "NONE") uses->push_back({name, where});
}

// Works as a small state machine: section, columns and gridSection decide how a line is read, and
// a section header resets the last two. A file that cannot be opened gives an empty list, not an
// error.
std::vector<NameUse> CallbackNames(const std::filesystem::path& path) {
  static const std::set<std::string> kEventKeys = {"setdatabuf", "beforeadd", "add",    "beforeedit", "edit",
                                                   "delete",     "hotkey",    "beforeesc", "esc"};
  std::vector<NameUse> uses;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  std::string section;
  bool columns = false;
  bool gridSection = false;  // a form grid's columns are read as field lines
  std::string ext = path.extension().string();
  // Folded so that .lu and .LU are treated alike; the cast is needed because toupper is undefined
  // for negative char values.
  for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const bool isLookup = ext == ".LU";
  int number = 0;
  while (std::getline(in, line)) {
    // Counted before blank and comment lines are skipped, so where gives the line's real position
    // in the file.
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string text = Trimmed(line);
    const std::string where = path.filename().string() + ":" + std::to_string(number);
    if (text.empty() || text[0] == '*' || text[0] == ';' || text[0] == ':') continue;
    if (text[0] == '[') {
      // In [Field] the closing bracket is at 6, so five characters are taken, then folded to
      // field. Without a closing bracket the length is huge and substr takes the rest of the line.
      section = text.substr(1, text.find(']') - 1);
      for (char& c : section) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      columns = false;
      gridSection = false;
      continue;
    }
    const size_t eq = text.find('=');
    if (section == "field") {
      const std::vector<std::string> t = Tokens(text);
      const std::string kind = t.size() > 1 ? t[1] : "";
      if ((kind == "EditBt" || kind == "EditBt2") && t.size() > 2) AddName(t[2], where, &uses);
      // A line of seven tokens yields positions 5 and 6 only; the size test ends the loop before
      // 7.
      for (size_t i = 5; i <= 7 && i < t.size(); ++i) AddName(t[i], where, &uses);
      // The ninth token counts as a callback only when it holds a parenthesis; other content there
      // is ignored.
      if (t.size() > 8 && t[8].find('(') != std::string::npos) AddName(t[8], where, &uses);
    } else if (section == "general" || section == "tab" || section == "text" || section == "combobox") {
      // Skipped so that a key or a Field line in these sections is not mistaken for an event or
      // the start of columns.
      continue;
    } else if (columns && gridSection) {
      const std::vector<std::string> t = Tokens(text);
      for (size_t i = 5; i <= 7 && i < t.size(); ++i) AddName(t[i], where, &uses);
    } else if (columns) {
      const std::vector<std::string> t = Tokens(text);
      // Columns outside a form grid use a shorter layout, with the first callback in the fourth
      // token.
      if (t.size() > 3) AddName(t[3], where, &uses);
      if (t.size() > 4 && t[4].find('(') != std::string::npos) AddName(t[4], where, &uses);
    } else if (Trimmed(text) == "Field") {
      // From here to the next section header lines are read as columns, so event keys and control
      // are recognised only above this line.
      columns = true;
    } else if (eq != std::string::npos) {
      std::string key = Trimmed(text.substr(0, eq));
      for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      // Takes effect only ahead of the Field line. In a lookup it is ignored, so the columns there
      // keep the shorter layout.
      if (key == "control" && !isLookup) gridSection = true;
      // A library list's Add and Edit belong to the forms that bind them;
      // elsewhere the list goes without them.
      if (isLookup && (key == "add" || key == "edit")) continue;
      // For BeforeAdd=X the key folds to beforeadd, which is in the set, and X goes on to AddName.
      if (kEventKeys.count(key) != 0) AddName(text.substr(eq + 1), where, &uses);
    }
  }
  return uses;
}

// Adding a name here takes that file out of CheckContentCallbacks unless the caller passes a table
// for it. Names are matched exactly, case included.
const std::set<std::string>& ModuleFormScreens() {
  static const std::set<std::string> screens = {
      "ISSET01.SCN", "ISSET02.SCN", "ISSET03.SCN", "ISSET04.SCN", "ISSET05.SCN",
      "ISSET06.SCN", "ISSET07.SCN", "ISSET08.SCN", "ISPERIOD.SCN", "ISLOCK.SCN", "ISLINKGL.SCN",
      "ISLINKAC.SCN", "ISACCST.SCN", "ISACCFA.SCN", "GSTACC.G", "GFAACC.G",
      "GLBOOK.SCN", "GISFIXGL.G", "ISRUNAP.SCN", "ISRUNAR.SCN",
      "ISRUN.SCN", "ISRUN.G", "ISRUNGL.G",
      "ISTAB.SCN", "ISTAB2.SCN", "ISTAB4.SCN", "ISTABQU.SCN", "ISTABL.SCN", "ISTABDEP.SCN",
      "GISFIX.G", "GISFIX1.G", "GSTLOC.G",
      "ISREPAD.G", "ISREPED.G", "GLRECALC.SCN",
      "APREP.SCN", "ARREP.SCN", "STREP.SCN", "GLRP.SCN", "FAREP.SCN", "ISREP.SCN", "NONE.scn",
      "BKTRN0.SCN", "BKTRN1.SCN", "BKTRN2.SCN", "BKTRN3.SCN", "BKTRN4.SCN", "BKTRN6.SCN",
      "BKMAS.SCN", "BKMASADD.SCN", "GPASDAT.G", "GCHQDAT.G", "RCHQPASS.G",
      "FAMAS.SCN", "FAMAS_PG1.SCN", "FAMAS_PG2.SCN", "FASOLD.G", "GISFIXFA.G",
      // The tax registers' screens and dialogs.
      "GTAX.G", "GTAXAR.G", "GSVAT.G", "GPVAT.G", "GVATPRD.G", "GVATDAT.G", "GVATRENU.G", "GTAXPRD.G",
      "GTAXDAT.G", "ISVATS.SCN", "ISVATP.SCN", "ISTAX.SCN", "GLBAL.SCN", "GLLY.SCN", "GLBUDGET.SCN", "GLBDMET.G",
      "ARMAS.SCN", "ARMAS1.SCN", "ARMAS2.SCN", "ARMAS3.SCN", "ARMAS4.SCN", "ARMAS5.SCN", "ARMAS6.SCN",
      "ARMAS7.SCN", "GARFIX.G", "GARSHIP.G",
      "ARADV.SCN", "ARCSH.SCN", "ARCSH0.SCN", "ARDN.SCN", "ARDN0.SCN", "ARIVC.SCN", "ARIVC0.SCN",
      "AROTH.SCN", "ARRCP.SCN", "ARRET.SCN", "ARRET0.SCN",
      "ARIVCAMT.G", "ARHOTCHG.G",
      "STREORD.SCN", "STMAS.SCN",
      "STMAS_1.SCN", "STMAS_2.SCN", "STMAS_3.SCN", "STMAS_4.SCN",
      "STSER3.SCN", "STSER4.SCN", "STSER5.SCN", "STMASS3_1.SCN", "STMASS4_1.SCN", "STMASS5_1.SCN", "STMASS3_2.SCN",
      "STPRI.SCN", "STPRICHG.G", "GSTFIX.G",
      "APMAS.SCN", "GAPFIX.G",
      "STINQ.SCN", "STRECALC.SCN", "ARBOMMK.G", "POBOMMK.G", "APBOMMK.G",
      "APCSH.SCN", "APCSH0.SCN", "APRCV.SCN", "APRCV0.SCN", "APOTH.SCN", "APADV.SCN", "APRCP.SCN",
      "APRET.SCN", "APRET0.SCN", "APCN.SCN", "APCN0.SCN",
      "GSQU.G", "ARRETSTK.G", "GPQU.G", "APRETSTK.G", "APRCPMK.G", "APRCPMKV.G", "APRCVMKX.G", "APRCVMKY.G",
      "APRETMK.G",
      "GLENTRY.SCN", "GLBATCH.SCN", "GLTPL.SCN", "APRECALC.SCN", "ARRECALC.SCN",
      "STBOM.SCN", "STBOMCPY.G", "ISSN.SCN", "GISFIXSN.G", "STFIX.SCN", "GPHYBAL.G",
      "STTRN4.SCN", "STTRN4XF.SCN", "STTRN5.SCN", "STTRN5L.SCN", "STTRN6.SCN", "STTRN8.SCN",
      "BKDEP.SCN", "BKRCHQ.SCN", "BKPCHQ.SCN", "BKRREM.G",
      "GPVATGL.G", "GLPCHQ.G", "GLRCHQ.G",
      "GLENTRY1.SCN", "GLENTRY2.SCN", "GLENTRY3.SCN", "GLENTRY4.SCN", "GLENTRY5.SCN", "GSVATX.G", "GLREFMK.G",
      "GLREP.SCN", "GLREP_PG1.SCN", "GLREP_PG2.SCN", "GLREP_PG3.SCN", "GLREP_PG4.SCN", "GLREP_PG5.SCN",
      "GLSPP.G", "GLRPDUP.G", "GLRENUM.G", "GLINV.SCN", "GLINV_PG1.SCN", "GLINV_PG2.SCN", "GLINV.G",
      "ARRCPCQ.G", "ARRCPCQR.G", "ARRCPMK.G", "ARRCPMKV.G",
      "GTQU.G", "STTAKC.SCN", "STTAKA.SCN", "STTAKC_1.SCN", "STTAKC_6.SCN", "GTKGEN.G",
      "STTAKC_F.SCN", "STTAKC_R.SCN", "STTAKC_D.SCN",
      "GLPTT.SCN", "GLPTTVR.SCN", "GLPTTGEN.G", "APRCPCQ.G", "APRCPCQR.G",
      "ISYES.G", "ISPERIOD.G", "ISZAPYES.G", "BKDEP1.SCN", "BKDEP2.SCN", "GLPTT1.SCN", "GLPTT2.SCN",
      "CMPJNL.G", "ISMSG.SCN", "ISPRN.SCN", "ISWRKDAT.G",
      "OESO.SCN", "OESO0.SCN", "OEQT.SCN", "OEQT0.SCN", "GOESQU.G", "GSOCANDT.G", "GSODLVDT.G", "GSOCANTY.G",
      "GQT2SO.G",
      "ARMASADD.SCN", "ARSHIPAD.SCN", "STMASADD.SCN", "ARRETMK.G", "ARIVCMKX.G",
      "ISCOMP.SCN", "SCCOMOWR.G", "GENDATA.G", "SCUSER.SCN", "SCUSER_1.SCN", "SCUSER_2.SCN", "SCGROUP.SCN",
      "SCGROUP_1.SCN", "SCMODUL.SCN", "SCMODUL_1.SCN", "ISLOG.SCN",
      "OESLMADD.SCN",
      "OESLM.SCN", "OESLM1.SCN", "OESLM2.SCN", "GOEFIX.G", "ARBIL.SCN", "ARBILAPP.G", "ARTRN.SCN",
      "POPR.SCN", "POPR0.SCN", "GPOPQU.G", "GPOCANDT.G", "GPORCVDT.G", "GPOCANTY.G", "APTRN.SCN", "APBIL.SCN",
      "ISREPGEN.SCN", "ISREPADD.G",
  };
  return screens;
}

// Failures are recorded with EXPECT, so one bad name does not stop the walk. A missing language
// folder makes directory_iterator throw instead.
int CheckContentCallbacks(const std::map<std::string, const CallbackEntry*>& moduleTables,
                          const std::set<std::string>& builtElsewhere) {
  int files = 0;
  for (const char* language : {"THAI", "ENG"}) {
    const std::filesystem::path folder = std::filesystem::path(QV_SOURCE_DIR) / "resources" / "lang" / language;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      std::string ext = entry.path().extension().string();
      for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (ext != ".SCN" && ext != ".G" && ext != ".LU" && ext != ".PG") continue;
      auto module = moduleTables.find(entry.path().filename().string());
      // A module form's screen is checked only together with its table.
      if (module == moduleTables.end() && ModuleFormScreens().count(entry.path().filename().string()) != 0) continue;
      // Counted after the skips, so files passed over are left out, and a screen present in both
      // folders counts twice.
      ++files;
      const CallbackEntry* own = module != moduleTables.end() ? module->second : nullptr;
      for (const NameUse& use : CallbackNames(entry.path())) {
        SCOPED_TRACE(std::string(language) + "/" + use.where + " " + use.name);
        ScreenCallback f = ResolveCallback(own, use.name);
        EXPECT_NE(f, nullptr) << "names no callback";
        if (IsUnavailableScreenCallback(f)) {
          EXPECT_EQ(builtElsewhere.count(use.name), 1u) << "only a stand-in answers";
        }
      }
    }
  }
  return files;
}

}  // namespace qvtest

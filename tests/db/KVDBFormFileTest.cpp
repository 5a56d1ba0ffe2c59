// Data plumbing declared in form files: a form whose connection, query, data source and bound controls all come from
// its form file (the query's connection and the data source's data set are references the reader sets), read, shown,
// moved through by the navigator, written back with its plumbing and read again; a data module that holds the same
// plumbing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Lib/forms/KVRenderContext.h"
#include "db/KVDBGrids.h"
#include "db/KVDBStdCtrls.h"
#include "db/KVDBStdCtrlsNavigator.h"
#include "platform/classes/FormWriter.h"
#include "platform/data/SQLQuery.h"
#include "tests/controls/KVFormFileFixture.h"
#include "tests/db/KVDBControlsTestSupport.h"

namespace korvella::test {
namespace {

class TPlumbedForm : public TTestPageForm {
 public:
  KV_CLASS(TPlumbedForm, TTestPageForm)
  TSQLConnection* Connection = nullptr;
  TSQLQuery* Tasks = nullptr;
  TDataSource* TasksSource = nullptr;
  TKVDBEdit* TitleEdit = nullptr;
  TKVDBNavigator* Navigator = nullptr;
  TKVDBGrid* Grid = nullptr;
  KV_PUBLISHED_FIELD(Connection)
  KV_PUBLISHED_FIELD(Tasks)
  KV_PUBLISHED_FIELD(TasksSource)
  KV_PUBLISHED_FIELD(TitleEdit)
  KV_PUBLISHED_FIELD(Navigator)
  KV_PUBLISHED_FIELD(Grid)
};

// The plumbing over the tasks of the SQLite file ADatabase: a connection, a query on it, a data source of the query.
std::string Plumbing(const std::string& ADatabase) {
  return R"(  object Connection: TSQLConnection
    DatabaseName = ')" + ADatabase + R"('
  end
  object Tasks: TSQLQuery
    Active = True
    Connection = Connection
    SQL = 'SELECT id, title FROM tasks ORDER BY id'
    UpdateTable = 'tasks'
  end
  object TasksSource: TDataSource
    DataSet = Tasks
  end
)";
}

// The form file of a form with that plumbing and controls bound to it.
std::string PlumbedFormFile(const std::string& ADatabase) {
  return "object PlumbedForm: TPlumbedForm\n" + Plumbing(ADatabase) + R"(  object TitleEdit: TKVDBEdit
    Left = 16
    Top = 16
    DataField = 'title'
    DataSource = TasksSource
  end
  object Navigator: TKVDBNavigator
    Left = 16
    Top = 48
    DataSource = TasksSource
  end
  object Grid: TKVDBGrid
    Left = 16
    Top = 80
    DataSource = TasksSource
  end
end
)";
}

class KVDBFormFileTest : public ::testing::Test {
 protected:
  void SetUp() override { Tasks.AddTasks(3); }
  std::string DatabaseName() const { return Tasks.Db->Connection->DatabaseName(); }
  // The control's tag as a page renders it, on a page of ASession.
  static std::string Html(TKVCustomControl* AControl, TKVApplication* ASession) {
    TKVPageContext40 page(ASession);
    TKVContainerContext container(ASession, true);
    TKVCompContext context(AControl, &page, &container);
    TOwned<TKVMarkupLanguageTag> tag = AControl->RenderMarkupLanguageTag(&context);
    return tag ? tag->Render() : std::string();
  }
  TTaskDatabase Tasks{TSQLConnection::kSQLite};
};

TEST_F(KVDBFormFileTest, AFormDeclaresItsDataPlumbingInItsFormFile) {
  const std::string file = PlumbedFormFile(DatabaseName());
  TFormFileFixture<TPlumbedForm> form(file);
  ASSERT_NE(form->Tasks, nullptr);
  EXPECT_EQ(form->Tasks->Connection(), form->Connection);
  EXPECT_EQ(form->TasksSource->DataSet(), form->Tasks);
  EXPECT_TRUE(form->Tasks->Active()) << "opened once the references were set";
  EXPECT_EQ(form->Tasks->RecordCount(), 3);
  EXPECT_EQ(form->TitleEdit->GetDataSource(), form->TasksSource);
  TKVApplication* session = form.Page.Session.get();
  EXPECT_NE(Html(form->TitleEdit, session).find("Task 1"), std::string::npos);
  EXPECT_NE(Html(form->Grid, session).find("Task 3"), std::string::npos);
  // A navigator runs only the buttons its page offered: the page shows it before its button is posted.
  EXPECT_NE(Html(form->Navigator, session).find("Next"), std::string::npos);
  form->Navigator->Submit("Next");
  EXPECT_NE(Html(form->TitleEdit, session).find("Task 2"), std::string::npos);

  // Written back (as the designer writes it), the form keeps its plumbing, and the text reads to the same form.
  const std::string written = WriteComponentToText(form.Form.get());
  for (const char* line : {"object Connection: TSQLConnection", "object Tasks: TSQLQuery", "Connection = Connection",
                           "object TasksSource: TDataSource", "DataSet = Tasks", "DataSource = TasksSource"})
    EXPECT_NE(written.find(line), std::string::npos) << line << "\n" << written;
  TFormFileFixture<TPlumbedForm> again(written);
  EXPECT_EQ(again->Tasks->Connection(), again->Connection);
  EXPECT_EQ(again->TasksSource->DataSet(), again->Tasks);
  EXPECT_EQ(again->Tasks->RecordCount(), 3);
  EXPECT_EQ(WriteComponentToText(again.Form.get()), written);
}

// A data module holding the same plumbing, made from its form resource as a pool makes its modules.
class TPlumbedModule : public TDataModule {
 public:
  KV_CLASS(TPlumbedModule, TDataModule)
  TSQLConnection* Connection = nullptr;
  TSQLQuery* Tasks = nullptr;
  TDataSource* TasksSource = nullptr;
  KV_PUBLISHED_FIELD(Connection)
  KV_PUBLISHED_FIELD(Tasks)
  KV_PUBLISHED_FIELD(TasksSource)
};

TEST_F(KVDBFormFileTest, ADataModuleDeclaresItsDataPlumbingInItsFormFile) {
  // A class's form text lives as long as the program, as an embedded one does.
  static std::vector<std::unique_ptr<std::string>> texts;
  const std::string& text = *texts.emplace_back(
      std::make_unique<std::string>("object PlumbedModule: TPlumbedModule\n" + Plumbing(DatabaseName()) + "end\n"));
  RegisterFormClass<TPlumbedModule>(text);
  {
    TOwned<TPlumbedModule> module(TComponent::Create<TPlumbedModule>(nullptr));
    ASSERT_NE(module->TasksSource, nullptr);
    EXPECT_EQ(module->TasksSource->DataSet(), module->Tasks);
    EXPECT_EQ(module->Tasks->Connection(), module->Connection);
    EXPECT_EQ(module->Tasks->FieldByName("title")->AsString(), "Task 1");
  }
  RegisterFormResource(&TPlumbedModule::StaticClass(), {});
  UnRegisterClass(&TPlumbedModule::StaticClass());
}

// A form file whose control names a field its data set lacks: rendering fails with a message that names the form
// file, the control, its class and property, and the fields there are, so that the developer can mend the file.
TEST_F(KVDBFormFileTest, AFieldTheDataSetLacksIsNamedWithTheFormFileAndTheControl) {
  struct TCase {
    const char* What;
    const char* Wrong;  // replaces "DataField = 'title'" of the title edit, or adds to the grid
    bool InGrid;
    const char* Message;
  };
  const TCase cases[] = {
      {"a bound edit", "DataField = 'yaer'", false,
       "PlumbedForm.dfm: DataField 'yaer' of TitleEdit (TKVDBEdit) names no field of Tasks; its fields are id, title"},
      {"a grid's column", "Columns = <item DataField = 'yaer' end>", true,
       "PlumbedForm.dfm: Columns.DataField 'yaer' of Grid (TKVDBGrid) names no field of Tasks; its fields are id, "
       "title"},
      {"a grid column's link", "Columns = <item DataField = 'title' LinkField = 'key' end>", true,
       "PlumbedForm.dfm: Columns.LinkField 'key' of Grid (TKVDBGrid) names no field of Tasks; its fields are id, "
       "title"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    std::string file = PlumbedFormFile(DatabaseName());
    if (c.InGrid) {
      const std::string grid = "DataSource = TasksSource\n  end\nend\n";
      file.replace(file.rfind(grid), grid.size(), std::string("DataSource = TasksSource\n    ") + c.Wrong +
                                                      "\n  end\nend\n");
    } else {
      file.replace(file.find("DataField = 'title'"), std::string_view("DataField = 'title'").size(), c.Wrong);
    }
    // The application registered the form's class with its form file.
    RegisterFormResource(&TPlumbedForm::StaticClass(), file, "PlumbedForm.dfm");
    TFormFileFixture<TPlumbedForm> form(file);
    TKVCustomControl* control = c.InGrid ? static_cast<TKVCustomControl*>(form->Grid) : form->TitleEdit;
    try {
      Html(control, form.Page.Session.get());
      ADD_FAILURE() << "rendered";
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.Message, c.Message);
    }
    RegisterFormResource(&TPlumbedForm::StaticClass(), {});
  }
}

}  // namespace
}  // namespace korvella::test

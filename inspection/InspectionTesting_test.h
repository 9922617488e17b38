#pragma once
// What the inspection module's tests over the demo database share: a form
// of the test's own class over the inspection data module, started for the
// demo administrator on 2024-01-20 (the day the demo arrivals wait for
// inspection), with the module's head, body and defect data sets at hand.
//
//   class InspectionModuleTest : public inspection_testing::InspectionFormTest<TfrmTestInspection> {};

#include "inspection/KWAT27CD.h"

#include "framework/HostedFormTesting_test.h"

#include "platform/db/DBClient.h"
#include "platform/rtl/DateUtils.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

namespace inspection_testing {

// Form is a form whose Dm() is the inspection data module (TdmKWAT27). A
// fixture that adds to SetUp returns when IsSkipped() or HasFatalFailure().
template<class Form>
class InspectionFormTest : public framework_testing::HostedFormTest {
protected:
    void SetUp() override
    {
        HostedFormTest::SetUp();
        if (IsSkipped())
            return;
        SetClock([] { return EncodeDate(2024, 1, 20); });
        center = framework_testing::LoggedInWorkCenter(world, "admin");
        StartForm();
    }
    void TearDown() override
    {
        HostedFormTest::TearDown();
        if (form)
            form->Free();
        ResetClock();
    }
    // Starts the form as the host does, and takes its module's data sets.
    void StartForm()
    {
        form = framework_testing::NewHostedForm<Form>(center);
        ASSERT_TRUE(form->Initialize(framework_testing::DemoStartParam()));
        dm = form->Dm();
        head = dm->cdsMain;
        body = dm->cdsBody1;
        foot = dm->cdsFoot;
    }
    std::int64_t Rows(const std::string& sql) { return world.Db()->Query(sql).Rows[0][0].AsInt(); }

    std::shared_ptr<workcenter::TWorkCenterManager> center;
    Form* form = nullptr;
    TdmKWAT27* dm = nullptr;
    TClientDataSet* head = nullptr;
    TClientDataSet* body = nullptr;
    TClientDataSet* foot = nullptr;
};

} // namespace inspection_testing

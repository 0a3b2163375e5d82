// Every host interface compiles together; objects travel as HostObjectPtr.
#include "host/ICalculatedLimit.h"
#include "host/ICallBack.h"
#include "host/IConfigData.h"
#include "host/ICustomControl.h"
#include "host/IDialog.h"
#include "host/IHostObject.h"
#include "host/ILimit.h"
#include "host/ILimitData.h"
#include "host/IMeasurement.h"
#include "host/IMeasurement2.h"
#include "host/IMti.h"
#include "host/IMtiList.h"
#include "host/IMtiProperties.h"
#include "host/IMtiProperty.h"
#include "host/IOrvexMLCQuery.h"
#include "host/IPlugIn.h"
#include "host/IProgressLog.h"
#include "host/IReport.h"
#include "host/IReportCanvas.h"
#include "host/IReportFont.h"
#include "host/IResultData.h"
#include "host/ISetup.h"
#include "host/IStandard.h"
#include "host/IStandards.h"
#include "host/IStandardsCheck.h"
#include "host/ITestCollection.h"
#include "host/ITestElement.h"
#include "host/ITestFilter.h"
#include "host/ITestGuideSettings.h"
#include "host/ITestInfo.h"
#include "host/ITestSetup.h"
#include "host/IXmlDocument.h"
#include "host/IXmlElement.h"
#include "host/IXmlNodeList.h"
#include "host/MLCQueryRecord.h"
#include "host/ELimitValue.h"

#include "host/XmlDocument.h"

#include <gtest/gtest.h>

using namespace orvex;

// An object goes into an argument list as a QVariant beside plain texts, and hostArgObject turns
// it back into a typed pointer by asking which interface the object supports.
TEST(HostObject, ArgumentsCarryObjectsThatAnswerForTheirInterfaces) {
    auto doc = XmlDocument::create();
    auto element = doc->CreateElement("Status");
    // The element is cast to IHostObject first because arguments carry objects by that common
    // base; its concrete interface has to be found again on the receiving side.
    const QVariantList data{QStringLiteral("ISO"), QStringLiteral("Complete"),
                            hostArg(std::static_pointer_cast<IHostObject>(element))};
    auto back = hostArgObject<IXmlElement>(data.at(2));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->TagName(), "Status");
    // A mismatch gives null instead of an exception: the XML element is no document, and entry 0
    // is a text and no object. A receiver therefore has to test the pointer before using it.
    EXPECT_EQ(hostArgObject<IXmlDocument>(data.at(2)), nullptr);
    EXPECT_EQ(hostArgObject<IXmlElement>(data.at(0)), nullptr);
}

#include <gtest/gtest.h>

#include "service_api.pb.h"

using namespace Velmo::ServiceAPI;

TEST(TypeNames, EnvelopeNames)
{
    EXPECT_EQ(ServiceAPIClientMsg::default_instance().GetTypeName(), "Velmo.ServiceAPI.ServiceAPIClientMsg");
    EXPECT_EQ(MsgFilterList_Filter::default_instance().GetTypeName(), "Velmo.ServiceAPI.MsgFilterList.Filter");
}

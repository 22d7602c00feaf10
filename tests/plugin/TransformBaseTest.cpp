#include "InstanceDriver.h"

#include <gtest/gtest.h>

using InstanceTest::Instance;

TEST(TransformBase, DelayLengthIsTheCeilingOfTheDelayPlusOne)
{
    EXPECT_EQ(DSP::DelayLengthFrames(200, 44100.0f), 8821u);
    EXPECT_EQ(DSP::DelayLengthFrames(200, 48000.0f), 9601u);
    EXPECT_EQ(DSP::DelayLengthFrames(0, 48000.0f), 1u);
}

TEST(TransformBase, TheRunningCountFollowsSubBlocksAndSettlingClearsIt)
{
    Instance instance;
    DSP::TransformBase& transform = *instance.plugin().getTransform();
    transform.setBlockOffset(7);
    transform.processBlock(0, nullptr);
    EXPECT_EQ(transform.getSampleCount(), 0u);
    EXPECT_EQ(transform.getBlockOffset(), 0u);

    std::vector<std::vector<float>> buffers(2);
    instance.processOnes(buffers, 100);
    EXPECT_EQ(instance.plugin().getSampleCount(), 100u);
    EXPECT_EQ(instance.call(TESSALY_OP_SETTLE, 0, nullptr), TESSALY_OK);
    EXPECT_EQ(instance.plugin().getSampleCount(), 0u);
    instance.processOnes(buffers, 30);
    EXPECT_EQ(instance.plugin().getSampleCount(), 30u);
    EXPECT_EQ(transform.getFixedLatency(), 0u);
}

TEST(TransformBase, OperationSeventeenRebuildsOnlyForANewRateOrLayout)
{
    Instance instance;
    std::weak_ptr<DSP::Element> amp = instance.set().GetElement(String("Amp"));
    instance.configure(48000.0f, TESSALY_CHANNELS_STEREO);
    EXPECT_FALSE(amp.expired()) << "same rate and layout";
    for (float bad : {0.0f, -48000.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        instance.configure(bad, TESSALY_CHANNELS_MONO);
        EXPECT_FALSE(amp.expired()) << bad;
        EXPECT_EQ(instance.plugin().getSampleRate(), 48000.0f);
    }
    instance.configure(48000.0f, TESSALY_CHANNELS_MONO);
    EXPECT_TRUE(amp.expired()) << "a new layout alone rebuilds";
    EXPECT_EQ(instance.plugin().getMainChannelCount(), 1u);
}

TEST(TransformBase, ElementQueriesAndCustomMessages)
{
    Instance instance;
    TessalyElementQueryBlock query{};
    query.type = 0;
    EXPECT_EQ(instance.call(TESSALY_OP_ELEMENT_QUERY, 1, &query), TESSALY_OK);
    EXPECT_EQ(query.count, 2u);
    query.type = 1;
    query.index = 1;
    EXPECT_EQ(instance.call(TESSALY_OP_ELEMENT_QUERY, 1, &query), TESSALY_OK);
    EXPECT_STREQ(query.name, "Tone");
    EXPECT_EQ(query.element, instance.set().tone());
    query.count = 3;
    EXPECT_EQ(instance.call(TESSALY_OP_ELEMENT_QUERY, 1, &query), TESSALY_BAD_REQUEST) << "a stale count";

    TessalyMessageBlock message{0x8070a002u, 0, nullptr};
    EXPECT_EQ(instance.call(TESSALY_OP_CUSTOM_MESSAGE, 0, &message), TESSALY_OK);
    message.message = 1;
    EXPECT_EQ(instance.call(TESSALY_OP_CUSTOM_MESSAGE, 0, &message), TESSALY_BAD_REQUEST);
}

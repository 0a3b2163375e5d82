#include "vti/IChannelAnswers.h"

namespace {
IChannelAnswers::Factory& defaultFactory() {
    static IChannelAnswers::Factory f;
    return f;
}
} // namespace

void IChannelAnswers::setDefaultFactory(Factory factory) {
    defaultFactory() = std::move(factory);
}

std::shared_ptr<IChannelAnswers> IChannelAnswers::createDefault() {
    const auto& f = defaultFactory();
    return f ? f() : nullptr;
}

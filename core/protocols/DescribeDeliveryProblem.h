// What the user who sent a notification is told when it cannot be
// delivered: the item, its title, the recipient and the sender's calendar,
// read from the values the distribution wrote (TwDeliveryProblems).
#pragma once

#include <cstdint>

#include "core/dataview/TwDeliveryProblem.h"
#include "platform/binding/sequence.h"
#include "platform/binding/ustring.h"

// The problem of a message (method: TwSendKind) about item uid of container
// to url, values being its binding::PropertyValue records. A reply comes
// from the one participant it carries, anything else from the item's owner.
// The reason and the retry are left for the caller.
TwDeliveryProblem DescribeDeliveryProblem(const binding::Sequence& values, const binding::UString& container,
                                          uint16_t method, const binding::UString& uid, const binding::UString& url);

#include "admin/Commands.h"

#include "admin/Arguments.h"
#include "admin/Console.h"
#include "data/Shop.h"
#include "jobs/JobError.h"
#include "jobs/Members.h"

// `member add` and `member edit`: a walk-in member registered, or a member's number, telephone, name or address
// changed, by the same job and rules as the back office's members page.
namespace osmira::admin {

using namespace jobs;

namespace {

const QString kNumber = QStringLiteral("--number");
const QString kTelephone = QStringLiteral("--telephone");
const QString kName = QStringLiteral("--name");
const QString kAddress = QStringLiteral("--address");

// The refusals on one line, as an import's refused row is told.
[[noreturn]] void refuse(const MemberSave& save)
{
    throw JobError(QStringLiteral("沒有儲存：%1").arg(joinedReasons(save.refusals)));
}

} // namespace

int memberCommand(const Arguments& args, Console& console)
{
    expectWords(args, 3);
    const QString verb = args.words.at(1);
    auto value = [&](const QString& option, const QString& otherwise) {
        return args.values.contains(option) ? args.values.value(option) : otherwise;
    };
    if (verb == QLatin1String("add")) {
        allowOnly(args, {kTelephone, kName, kAddress});
        auto db = Shop::openExisting(args.file);
        const MemberSave save =
            addMember(*db, {args.words.at(2), value(kTelephone, {}), value(kName, {}), value(kAddress, {})});
        if (!save.ok())
            refuse(save);
        console.print(memberAddedText(memberDetails(*save.saved).member));
        return kSuccess;
    }
    if (verb != QLatin1String("edit"))
        throw UsageError(usageLine(args.words.at(0)));
    allowOnly(args, {kNumber, kTelephone, kName, kAddress});
    auto db = Shop::openExisting(args.file);
    const auto was = findMember(*db, args.words.at(2));
    if (!was)
        throw JobError(noSuchMemberText(args.words.at(2).trimmed()));
    const MemberDetails before = memberDetails(*was);
    const MemberSave save = editMember(*db, *was,
                                       {value(kNumber, before.member), value(kTelephone, before.telephone),
                                        value(kName, before.name), value(kAddress, before.address)});
    if (!save.ok())
        refuse(save);
    console.print(save.unchanged ? memberUnchangedText() : memberSavedText(memberDetails(*save.saved).member));
    return kSuccess;
}

} // namespace osmira::admin

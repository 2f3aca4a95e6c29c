/*
 * Builds the D-Bus introspection XML of the bridge's objects by joining fixed fragments, so the
 * text depends on nothing but the flags passed in. Each interface constant holds complete
 * interface elements that end in a newline, which lets them be appended in sequence without
 * separators. The header constant opens the document and its node element; the two builder
 * functions add what the object serves and then close that element. There is no shared mutable
 * state, and each call returns a fresh string. The type strings are the wire contract: a reply
 * with a different signature breaks clients that unpack by the advertised one.
 */
#include "platform/accessibility/atspi/introspection_p.hpp"

namespace platform::accessibility::atspi::detail {

namespace {

// Goes into both the application object and the ordinary nodes. An object reference is "(so)", a
// bus name with an object path, and lists of them are "a(so)". GetState answers "au", which
// carries the two 32-bit words that states() in model.cpp fills, and GetRole's "u" is a protocol
// role number such as atspi_role() returns.
constexpr const char* kAccessible = R"xml(<interface name="org.a11y.atspi.Accessible">
<property name="Name" type="s" access="read"/>
<property name="Description" type="s" access="read"/>
<property name="Parent" type="(so)" access="read"/>
<property name="ChildCount" type="i" access="read"/>
<property name="Locale" type="s" access="read"/>
<property name="AccessibleId" type="s" access="read"/>
<property name="HelpText" type="s" access="read"/>
<method name="GetChildAtIndex"><arg direction="in" name="index" type="i"/><arg direction="out" type="(so)"/></method>
<method name="GetChildren"><arg direction="out" type="a(so)"/></method>
<method name="GetIndexInParent"><arg direction="out" type="i"/></method>
<method name="GetRelationSet"><arg direction="out" type="a(ua(so))"/></method>
<method name="GetRole"><arg direction="out" type="u"/></method>
<method name="GetRoleName"><arg direction="out" type="s"/></method>
<method name="GetLocalizedRoleName"><arg direction="out" type="s"/></method>
<method name="GetState"><arg direction="out" type="au"/></method>
<method name="GetAttributes"><arg direction="out" type="a{ss}"/></method>
<method name="GetApplication"><arg direction="out" type="(so)"/></method>
<method name="GetInterfaces"><arg direction="out" type="as"/></method>
</interface>
)xml";

// Added for the application object alone. Id is the one property here marked readwrite, because
// the AT-SPI registry assigns that number to the application; a client writes it through
// Properties.Set, which the standard fragment declares.
constexpr const char* kApplication = R"xml(<interface name="org.a11y.atspi.Application">
<property name="ToolkitName" type="s" access="read"/>
<property name="Version" type="s" access="read"/>
<property name="AtspiVersion" type="s" access="read"/>
<property name="Id" type="i" access="readwrite"/>
<method name="GetLocale"><arg direction="in" name="lctype" type="u"/><arg direction="out" type="s"/></method>
<method name="GetApplicationBusAddress"><arg direction="out" type="s"/></method>
</interface>
)xml";

// Each coord_type argument says which origin the coordinates count from, the choice that
// extension() in model.cpp resolves. GetExtents returns one struct "(iiii)", while GetPosition and
// GetSize return two separate integers each; the two shapes are different reply signatures and
// can't be swapped. GetMDIZOrder's "n" is a signed 16-bit integer, not the usual "i".
constexpr const char* kComponent = R"xml(<interface name="org.a11y.atspi.Component">
<method name="Contains"><arg direction="in" name="x" type="i"/><arg direction="in" name="y" type="i"/><arg direction="in" name="coord_type" type="u"/><arg direction="out" type="b"/></method>
<method name="GetAccessibleAtPoint"><arg direction="in" name="x" type="i"/><arg direction="in" name="y" type="i"/><arg direction="in" name="coord_type" type="u"/><arg direction="out" type="(so)"/></method>
<method name="GetExtents"><arg direction="in" name="coord_type" type="u"/><arg direction="out" type="(iiii)"/></method>
<method name="GetPosition"><arg direction="in" name="coord_type" type="u"/><arg direction="out" name="x" type="i"/><arg direction="out" name="y" type="i"/></method>
<method name="GetSize"><arg direction="out" name="width" type="i"/><arg direction="out" name="height" type="i"/></method>
<method name="GetLayer"><arg direction="out" type="u"/></method>
<method name="GetMDIZOrder"><arg direction="out" type="n"/></method>
<method name="GrabFocus"><arg direction="out" type="b"/></method>
<method name="GetAlpha"><arg direction="out" type="d"/></method>
<method name="ScrollTo"><arg direction="in" name="type" type="u"/><arg direction="out" type="b"/></method>
<method name="ScrollToPoint"><arg direction="in" name="type" type="u"/><arg direction="in" name="x" type="i"/><arg direction="in" name="y" type="i"/><arg direction="out" type="b"/></method>
<method name="SetExtents"><arg direction="in" name="x" type="i"/><arg direction="in" name="y" type="i"/><arg direction="in" name="width" type="i"/><arg direction="in" name="height" type="i"/><arg direction="in" name="coord_type" type="u"/><arg direction="out" type="b"/></method>
<method name="SetPosition"><arg direction="in" name="x" type="i"/><arg direction="in" name="y" type="i"/><arg direction="in" name="coord_type" type="u"/><arg direction="out" type="b"/></method>
<method name="SetSize"><arg direction="in" name="width" type="i"/><arg direction="in" name="height" type="i"/><arg direction="out" type="b"/></method>
</interface>
)xml";

// Actions are addressed by a zero-based index below NActions, so a node's numbering has to stay
// the same from one call to the next. actions_of() in model.cpp gives such a numbering, since its
// order is fixed for a given set of bits. GetActions returns three strings per action.
constexpr const char* kAction = R"xml(<interface name="org.a11y.atspi.Action">
<property name="NActions" type="i" access="read"/>
<method name="GetDescription"><arg direction="in" name="index" type="i"/><arg direction="out" type="s"/></method>
<method name="GetName"><arg direction="in" name="index" type="i"/><arg direction="out" type="s"/></method>
<method name="GetLocalizedName"><arg direction="in" name="index" type="i"/><arg direction="out" type="s"/></method>
<method name="GetKeyBinding"><arg direction="in" name="index" type="i"/><arg direction="out" type="s"/></method>
<method name="GetActions"><arg direction="out" type="a(sss)"/></method>
<method name="DoAction"><arg direction="in" name="index" type="i"/><arg direction="out" type="b"/></method>
</interface>
)xml";

// Offsets in this interface count characters, while the "s" strings travel as UTF-8 bytes, so an
// implementation must convert between the two: in "é1" the digit is at offset 1 but at byte 2.
// GetStringAtOffset takes a granularity and the three GetText…Offset methods take a boundary type,
// yet all four reply with the text followed by its start and end offsets. GetCharacterAtOffset
// returns a code point as an integer, not a string.
constexpr const char* kText = R"xml(<interface name="org.a11y.atspi.Text">
<property name="CharacterCount" type="i" access="read"/>
<property name="CaretOffset" type="i" access="read"/>
<method name="GetText"><arg direction="in" name="startOffset" type="i"/><arg direction="in" name="endOffset" type="i"/><arg direction="out" type="s"/></method>
<method name="GetCharacterAtOffset"><arg direction="in" name="offset" type="i"/><arg direction="out" type="i"/></method>
<method name="GetStringAtOffset"><arg direction="in" name="offset" type="i"/><arg direction="in" name="granularity" type="u"/><arg direction="out" type="s"/><arg direction="out" name="startOffset" type="i"/><arg direction="out" name="endOffset" type="i"/></method>
<method name="GetTextAtOffset"><arg direction="in" name="offset" type="i"/><arg direction="in" name="type" type="u"/><arg direction="out" type="s"/><arg direction="out" name="startOffset" type="i"/><arg direction="out" name="endOffset" type="i"/></method>
<method name="GetTextBeforeOffset"><arg direction="in" name="offset" type="i"/><arg direction="in" name="type" type="u"/><arg direction="out" type="s"/><arg direction="out" name="startOffset" type="i"/><arg direction="out" name="endOffset" type="i"/></method>
<method name="GetTextAfterOffset"><arg direction="in" name="offset" type="i"/><arg direction="in" name="type" type="u"/><arg direction="out" type="s"/><arg direction="out" name="startOffset" type="i"/><arg direction="out" name="endOffset" type="i"/></method>
<method name="GetNSelections"><arg direction="out" type="i"/></method>
<method name="GetSelection"><arg direction="in" name="selectionNum" type="i"/><arg direction="out" name="startOffset" type="i"/><arg direction="out" name="endOffset" type="i"/></method>
<method name="SetCaretOffset"><arg direction="in" name="offset" type="i"/><arg direction="out" type="b"/></method>
<method name="AddSelection"><arg direction="in" name="startOffset" type="i"/><arg direction="in" name="endOffset" type="i"/><arg direction="out" type="b"/></method>
<method name="RemoveSelection"><arg direction="in" name="selectionNum" type="i"/><arg direction="out" type="b"/></method>
<method name="SetSelection"><arg direction="in" name="selectionNum" type="i"/><arg direction="in" name="startOffset" type="i"/><arg direction="in" name="endOffset" type="i"/><arg direction="out" type="b"/></method>
<method name="GetDefaultAttributes"><arg direction="out" type="a{ss}"/></method>
<method name="GetAttributes"><arg direction="in" name="offset" type="i"/><arg direction="out" type="a{ss}"/><arg direction="out" name="startOffset" type="i"/><arg direction="out" name="endOffset" type="i"/></method>
<method name="GetAttributeRun"><arg direction="in" name="offset" type="i"/><arg direction="in" name="includeDefaults" type="b"/><arg direction="out" type="a{ss}"/><arg direction="out" name="startOffset" type="i"/><arg direction="out" name="endOffset" type="i"/></method>
<method name="GetDefaultAttributeSet"><arg direction="out" type="as"/></method>
<method name="GetCharacterExtents"><arg direction="in" name="offset" type="i"/><arg direction="in" name="coordType" type="u"/><arg direction="out" name="x" type="i"/><arg direction="out" name="y" type="i"/><arg direction="out" name="width" type="i"/><arg direction="out" name="height" type="i"/></method>
<method name="GetRangeExtents"><arg direction="in" name="startOffset" type="i"/><arg direction="in" name="endOffset" type="i"/><arg direction="in" name="coordType" type="u"/><arg direction="out" name="x" type="i"/><arg direction="out" name="y" type="i"/><arg direction="out" name="width" type="i"/><arg direction="out" name="height" type="i"/></method>
<method name="GetOffsetAtPoint"><arg direction="in" name="x" type="i"/><arg direction="in" name="y" type="i"/><arg direction="in" name="coordType" type="u"/><arg direction="out" type="i"/></method>
</interface>
)xml";

// CopyText is the one method here without an out argument, so its reply is empty where the others
// answer with a boolean. Positions count characters, as in the Text interface.
constexpr const char* kEditableText = R"xml(<interface name="org.a11y.atspi.EditableText">
<method name="SetTextContents"><arg direction="in" name="newContents" type="s"/><arg direction="out" type="b"/></method>
<method name="InsertText"><arg direction="in" name="position" type="i"/><arg direction="in" name="text" type="s"/><arg direction="in" name="length" type="i"/><arg direction="out" type="b"/></method>
<method name="CopyText"><arg direction="in" name="startPos" type="i"/><arg direction="in" name="endPos" type="i"/></method>
<method name="CutText"><arg direction="in" name="startPos" type="i"/><arg direction="in" name="endPos" type="i"/><arg direction="out" type="b"/></method>
<method name="DeleteText"><arg direction="in" name="startPos" type="i"/><arg direction="in" name="endPos" type="i"/><arg direction="out" type="b"/></method>
<method name="PasteText"><arg direction="in" name="position" type="i"/><arg direction="out" type="b"/></method>
</interface>
)xml";

// Has properties only and no methods, so all access to it runs through the Properties interface.
// The numbers are doubles ("d"), and CurrentValue is the one a client may write.
constexpr const char* kValue = R"xml(<interface name="org.a11y.atspi.Value">
<property name="MinimumValue" type="d" access="read"/>
<property name="MaximumValue" type="d" access="read"/>
<property name="MinimumIncrement" type="d" access="read"/>
<property name="CurrentValue" type="d" access="readwrite"/>
<property name="Text" type="s" access="read"/>
</interface>
)xml";

// Two interfaces in one constant, because nodes and the application object need both. Properties
// is what makes the property lines of the other fragments reachable: Get and GetAll read them, and
// Set serves the readwrite ones, Id and CurrentValue. Values travel as variants ("v"), so the
// caller learns the type from the reply.
constexpr const char* kStandard = R"xml(<interface name="org.freedesktop.DBus.Properties">
<method name="Get"><arg direction="in" name="interface" type="s"/><arg direction="in" name="property" type="s"/><arg direction="out" type="v"/></method>
<method name="GetAll"><arg direction="in" name="interface" type="s"/><arg direction="out" type="a{sv}"/></method>
<method name="Set"><arg direction="in" name="interface" type="s"/><arg direction="in" name="property" type="s"/><arg direction="in" name="value" type="v"/></method>
</interface>
<interface name="org.freedesktop.DBus.Introspectable">
<method name="Introspect"><arg direction="out" type="s"/></method>
</interface>
)xml";

// Leaves the node element open on purpose; whoever starts with this text must append the closing
// tag last. The element carries no name, so the same XML fits an object at any path. No child
// nodes are listed in it either, so a tool that walks introspection data won't find the accessible
// tree this way; clients follow GetChildren instead.
constexpr const char* kHeader =
    "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
    "\"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n<node>\n";

}  // namespace

// The header is wrapped in std::string first because two C strings can't be added with +; the
// adjacent literals after it are merged at compile time. Each GetItems entry holds three object
// references, two integers, a string list, a string, an unsigned number, a string and the state
// words. Properties is not declared, as the Cache interface here has none.
std::string introspection_cache() {
  return std::string(kHeader) +
         "<interface name=\"org.a11y.atspi.Cache\">\n<method name=\"GetItems\"><arg "
         "direction=\"out\" type=\"a((so)(so)(so)iiassusau)\"/></method>\n</interface>\n" +
         "<interface name=\"org.freedesktop.DBus.Introspectable\">\n<method "
         "name=\"Introspect\"><arg direction=\"out\" type=\"s\"/></method>\n</interface>\n"
         "</node>\n";
}

// The flags have to match the interfaces the object really answers, since a client that reads this
// XML may call whatever it lists. For example, (false, true, true) yields Accessible, Component,
// Action, Text and then the standard pair.
std::string introspection(bool application, bool actions, bool text, bool editable, bool value) {
  std::string x = kHeader;
  x += kAccessible;
  // The application object takes a branch of its own: it gets no Component, and the other four
  // flags have no effect on it.
  if (application) {
    x += kApplication;
  } else {
    // Unconditional for nodes: one without bounds still has a rectangle to report, if only an
    // empty one, because prepare() fills it in.
    x += kComponent;
    if (actions) x += kAction;
    if (text) x += kText;
    // Tested apart from the text flag, so a caller that passes editable alone gets EditableText
    // without Text; pass both for an editable field.
    if (editable) x += kEditableText;
    if (value) x += kValue;
  }
  x += kStandard;
  // Closes the element opened in the header and so must stay the last append; otherwise the
  // document is not well-formed.
  x += "</node>\n";
  return x;
}

}  // namespace platform::accessibility::atspi::detail

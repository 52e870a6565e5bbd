// The web engine's COM interfaces as the back end calls them: each one's identifier and the slot
// of every method in its method table, written from the engine's public API reference (no
// header of the engine's kit exists on the build machines, and none is copied here).
//
// UNVERIFIED: not one of these identifiers, slot orders or counts has been checked against a
// real runtime. The fake runtime under Wine shares these declarations, so it cannot catch a slot
// out of order; one run on real Windows is needed before pages are trusted there. A wrong
// identifier fails safe (the interface reads as not offered); a wrong slot calls the wrong
// method.
//
// Sections: IUnknown and handlers · environment · controllers · web view · settings ·
// event arguments · requests and responses · constants.
//
// A derived interface continues its base's slots; kCount is the number of slots including
// IUnknown's three, pinned by a static_assert to the count the reference documents.
#pragma once

#include <cstdint>
#include <string_view>

namespace vexo::webview2 {

// ---- IUnknown and handlers ----------------------------------------------------------------

struct IUnknownSlots {
  // Text without braces; code that answers QueryInterface turns it into a GUID with iidOf before
  // comparing.
  static constexpr std::string_view kIID = "00000000-0000-0000-c000-000000000046";
  // An unscoped enum over int, so an entry converts straight to an index into a method table.
  // Numbering starts at 0, which makes the trailing kCount both the number of slots and the index
  // where a derived interface begins.
  enum : int { QueryInterface, AddRef, Release, kCount };
};
// Every interface below starts from this count, directly or through its base, so a change here
// would shift every slot in the header.
static_assert(IUnknownSlots::kCount == 3);

// Every completion and event handler: IUnknown plus Invoke(result or sender, value or args).
struct HandlerSlots {
  // Invoke lands at slot 3. The handler tables list their functions in this order and check their
  // length against this kCount.
  enum : int { Invoke = IUnknownSlots::kCount, kCount };
};
static_assert(HandlerSlots::kCount == 4);

// The completion handler of environment creation, which the program implements. Its identifier
// agrees with a published binding of the interface.
struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler {
  static constexpr std::string_view kIID = "4e8a3389-c9d8-4bd2-b6b5-124fee6cc14d";
  // The same layout as HandlerSlots, so one handler type with one table can serve it; only the
  // identifier it answers to sets it apart from the other completion handlers.
  enum : int { Invoke = IUnknownSlots::kCount, kCount };
};
static_assert(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler::kCount == 4);

// The completion handler of controller creation; its identifier agrees with a published binding.
struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler {
  static constexpr std::string_view kIID = "6c4819f3-c9b7-4260-8127-c9f5bde7f68c";
  // Invoke is slot 3 again, so changing the kind of handler changes the identifier and not the
  // table.
  enum : int { Invoke = IUnknownSlots::kCount, kCount };
};
static_assert(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler::kCount == 4);

// The completion handler of composition-controller creation; its identifier agrees with
// published bindings.
struct ICoreWebView2CreateCoreWebView2CompositionControllerCompletedHandler {
  static constexpr std::string_view kIID = "02fab84b-1428-4fb7-ad45-1b2e64736184";
  enum : int { Invoke = IUnknownSlots::kCount, kCount };
};
static_assert(ICoreWebView2CreateCoreWebView2CompositionControllerCompletedHandler::kCount == 4);

// ---- environment --------------------------------------------------------------------------

// The options object the program implements itself and hands to environment creation.
struct ICoreWebView2EnvironmentOptions {
  // The options object answers a query for this identifier or for IUnknown and refuses others.
  static constexpr std::string_view kIID = "2fde08a8-1e9a-4766-8c05-95a9ceb9d1c5";
  enum : int {
    // Four properties, get before put, fill slots 3 to 10. The options object's table is sized by
    // kCount and filled by these names, so an entry added here also needs a function there or its
    // slot stays null.
    get_AdditionalBrowserArguments = IUnknownSlots::kCount,
    put_AdditionalBrowserArguments,
    get_Language,
    put_Language,
    get_TargetCompatibleBrowserVersion,
    put_TargetCompatibleBrowserVersion,
    get_AllowSingleSignOnUsingOSPrimaryAccount,
    put_AllowSingleSignOnUsingOSPrimaryAccount,
    kCount
  };
};
static_assert(ICoreWebView2EnvironmentOptions::kCount == 11);

struct ICoreWebView2Environment {
  static constexpr std::string_view kIID = "b96d755e-0319-4e92-a296-23436f46a1fc";
  enum : int {
    // Slot 3, the first after IUnknown. Creation is asynchronous: the controller comes through a
    // completion handler, not as this call's result.
    CreateCoreWebView2Controller = IUnknownSlots::kCount,
    CreateWebResourceResponse,
    get_BrowserVersionString,
    add_NewBrowserVersionAvailable,
    remove_NewBrowserVersionAvailable,
    kCount
  };
};
// Written as 3 + 5 so that the second number is the count of methods after IUnknown. The check
// catches an entry dropped or added, but not two exchanged, so the order must be kept by hand.
static_assert(ICoreWebView2Environment::kCount == 3 + 5);

struct ICoreWebView2Environment2 {
  static constexpr std::string_view kIID = "41f3632b-5ef4-404f-ad82-2d606c5a9a21";
  // Takes slot 8, right after the base's 3 to 7. The same table serves both versions, but the slot
  // may be called only on a pointer obtained for this identifier or a later version's.
  enum : int { CreateWebResourceRequest = ICoreWebView2Environment::kCount, kCount };
};
static_assert(ICoreWebView2Environment2::kCount == 3 + 6);

struct ICoreWebView2Environment3 {
  static constexpr std::string_view kIID = "80a22ae3-be7c-4ce2-afe1-5a50056cdeeb";
  enum : int {
    // Slots 9 and 10; the first is the counterpart of CreateCoreWebView2Controller for a page
    // drawn into the host's own visual tree.
    CreateCoreWebView2CompositionController = ICoreWebView2Environment2::kCount,
    CreateCoreWebView2PointerInfo,
    kCount
  };
};
// From here on the second number also counts inherited methods: 5 + 1 + 2 = 8.
static_assert(ICoreWebView2Environment3::kCount == 3 + 8);

struct ICoreWebView2Environment4 {
  static constexpr std::string_view kIID = "20944379-6dcf-41d6-a0a0-abc0fc50de0d";
  // Slot 11, one past the two that version 3 adds.
  enum : int { GetAutomationProviderForWindow = ICoreWebView2Environment3::kCount, kCount };
};
static_assert(ICoreWebView2Environment4::kCount == 3 + 9);

// Environments 5 to 9 are passed through only: their slots are counted, not named one by one.
struct ICoreWebView2Environment9 {
  // 5: add/remove_BrowserProcessExited; 6: CreatePrintSettings; 7: get_UserDataFolder;
  // 8: add/remove_ProcessInfosChanged, GetProcessInfos; 9: CreateContextMenuItem.
  enum : int { CreateContextMenuItem = ICoreWebView2Environment4::kCount + 7, kCount };
};
// The seven skipped slots are 2 + 1 + 1 + 3 for versions 5 to 8. From 12 that puts
// CreateContextMenuItem at 19 and the count at 20, where version 10 starts.
static_assert(ICoreWebView2Environment9::kCount == 3 + 17);

struct ICoreWebView2Environment10 {
  static constexpr std::string_view kIID = "ee0eb9df-6f12-46ce-b53f-3f47b9c928e0";
  enum : int {
    // Slots 20 to 22. The options object made by the first is an argument of the other two, so it
    // has to be created and filled in before either is called.
    CreateCoreWebView2ControllerOptions = ICoreWebView2Environment9::kCount,
    CreateCoreWebView2ControllerWithOptions,
    CreateCoreWebView2CompositionControllerWithOptions,
    kCount
  };
};
static_assert(ICoreWebView2Environment10::kCount == 3 + 20);

// Made by the environment (CreateCoreWebView2ControllerOptions); never asked for by identifier.
struct ICoreWebView2ControllerOptions {
  // Starts again at slot 3, because this is an object of its own and not a later version of the
  // environment.
  enum : int {
    get_ProfileName = IUnknownSlots::kCount,
    put_ProfileName,
    get_IsInPrivateModeEnabled,
    put_IsInPrivateModeEnabled,
    kCount
  };
};
static_assert(ICoreWebView2ControllerOptions::kCount == 3 + 4);

// ---- controllers --------------------------------------------------------------------------

struct ICoreWebView2Controller {
  static constexpr std::string_view kIID = "4d00c0d1-9434-4eb6-8078-8697a560334f";
  enum : int {
    // The 23 methods take slots 3 to 25. Each add_ writes a token that its remove_ needs, so the
    // token must be kept for as long as the handler may have to be taken off.
    get_IsVisible = IUnknownSlots::kCount,
    put_IsVisible,
    get_Bounds,
    put_Bounds,
    get_ZoomFactor,
    put_ZoomFactor,
    add_ZoomFactorChanged,
    remove_ZoomFactorChanged,
    // Sets both values in one call at slot 11, where put_Bounds (6) and put_ZoomFactor (8) would
    // take two.
    SetBoundsAndZoomFactor,
    MoveFocus,
    add_MoveFocusRequested,
    remove_MoveFocusRequested,
    add_GotFocus,
    remove_GotFocus,
    add_LostFocus,
    remove_LostFocus,
    add_AcceleratorKeyPressed,
    remove_AcceleratorKeyPressed,
    get_ParentWindow,
    put_ParentWindow,
    NotifyParentWindowPositionChanged,
    // Slot 24. It shuts the page down, which is separate from releasing the controller's
    // reference.
    Close,
    // Slot 25, the way from the controller to the page itself. The interface it yields carries a
    // reference that the caller must release.
    get_CoreWebView2,
    kCount
  };
};
static_assert(ICoreWebView2Controller::kCount == 3 + 23);

struct ICoreWebView2Controller2 {
  static constexpr std::string_view kIID = "c979903e-d4ca-4228-92eb-47ee3fa96eab";
  enum : int {
    // Slots 26 and 27, after the base's last at 25.
    get_DefaultBackgroundColor = ICoreWebView2Controller::kCount,
    put_DefaultBackgroundColor,
    kCount
  };
};
static_assert(ICoreWebView2Controller2::kCount == 3 + 25);

// The arguments of the controller's MoveFocusRequested (Tab leaving the page).
struct ICoreWebView2MoveFocusRequestedEventArgs {
  // Slots 3, 4 and 5. put_Handled is how the host tells the engine that it has moved the focus
  // itself.
  enum : int { get_Reason = IUnknownSlots::kCount, get_Handled, put_Handled, kCount };
};
static_assert(ICoreWebView2MoveFocusRequestedEventArgs::kCount == 3 + 3);

// Derives from IUnknown, not from the controller.
struct ICoreWebView2CompositionController {
  static constexpr std::string_view kIID = "3df9b733-b9ae-4a15-86b4-eb9ee9826469";
  // Because numbering restarts at 3, the same index means different methods: slot 3 is
  // get_RootVisualTarget here but get_IsVisible on the controller. A controller pointer must
  // therefore go through QueryInterface and never be used with these slots directly.
  enum : int {
    get_RootVisualTarget = IUnknownSlots::kCount,
    put_RootVisualTarget,
    SendMouseInput,
    SendPointerInput,
    get_Cursor,
    get_SystemCursorId,
    add_CursorChanged,
    remove_CursorChanged,
    kCount
  };
};
static_assert(ICoreWebView2CompositionController::kCount == 3 + 8);

struct ICoreWebView2CompositionController2 {
  static constexpr std::string_view kIID = "0b6a3d24-49cb-4806-ba20-b5e0734a7b26";
  // Slot 11, following the eight methods at 3 to 10.
  enum : int { get_AutomationProvider = ICoreWebView2CompositionController::kCount, kCount };
};
static_assert(ICoreWebView2CompositionController2::kCount == 3 + 9);

struct ICoreWebView2CompositionController3 {
  static constexpr std::string_view kIID = "9570570e-4d76-4361-9ee1-f04d0dbdfb1e";
  enum : int {
    // Slots 12 to 15. These forward the host window's drag and drop calls, which a
    // composition-hosted page does not get through a window of its own.
    DragEnter = ICoreWebView2CompositionController2::kCount,
    DragLeave,
    DragOver,
    Drop,
    kCount
  };
};
static_assert(ICoreWebView2CompositionController3::kCount == 3 + 13);

// ---- web view -----------------------------------------------------------------------------

struct ICoreWebView2 {
  static constexpr std::string_view kIID = "76eceacb-0462-4d94-ac83-423a6793775e";
  enum : int {
    // The 58 methods take slots 3 to 60; Navigate, for example, is 5 and ExecuteScript 29. Later
    // versions count on from this list, so an entry put in the middle would move everything after
    // it here and in all of them.
    get_Settings = IUnknownSlots::kCount,
    get_Source,
    Navigate,
    NavigateToString,
    add_NavigationStarting,
    remove_NavigationStarting,
    add_ContentLoading,
    remove_ContentLoading,
    add_SourceChanged,
    remove_SourceChanged,
    add_HistoryChanged,
    remove_HistoryChanged,
    add_NavigationCompleted,
    remove_NavigationCompleted,
    add_FrameNavigationStarting,
    remove_FrameNavigationStarting,
    add_FrameNavigationCompleted,
    remove_FrameNavigationCompleted,
    add_ScriptDialogOpening,
    remove_ScriptDialogOpening,
    add_PermissionRequested,
    remove_PermissionRequested,
    add_ProcessFailed,
    remove_ProcessFailed,
    // Slots 27 and 28. The first delivers an id to its completion handler, and the second needs
    // that id to remove the script again.
    AddScriptToExecuteOnDocumentCreated,
    RemoveScriptToExecuteOnDocumentCreated,
    ExecuteScript,
    CapturePreview,
    Reload,
    // The two posting methods differ in what the page receives: this one has its text parsed as
    // JSON, while the next one delivers the text as a string.
    PostWebMessageAsJson,
    PostWebMessageAsString,
    add_WebMessageReceived,
    remove_WebMessageReceived,
    CallDevToolsProtocolMethod,
    get_BrowserProcessId,
    get_CanGoBack,
    get_CanGoForward,
    GoBack,
    GoForward,
    GetDevToolsProtocolEventReceiver,
    Stop,
    add_NewWindowRequested,
    remove_NewWindowRequested,
    add_DocumentTitleChanged,
    remove_DocumentTitleChanged,
    get_DocumentTitle,
    AddHostObjectToScript,
    RemoveHostObjectFromScript,
    OpenDevToolsWindow,
    add_ContainsFullScreenElementChanged,
    remove_ContainsFullScreenElementChanged,
    get_ContainsFullScreenElement,
    // Slot 55. The event is raised only for requests that match a filter, so adding a handler does
    // nothing until AddWebResourceRequestedFilter (slot 57) is called too.
    add_WebResourceRequested,
    remove_WebResourceRequested,
    AddWebResourceRequestedFilter,
    RemoveWebResourceRequestedFilter,
    add_WindowCloseRequested,
    remove_WindowCloseRequested,
    kCount
  };
};
// 3 + 58 = 61, the first slot of version 2.
static_assert(ICoreWebView2::kCount == 3 + 58);

struct ICoreWebView2_2 {
  static constexpr std::string_view kIID = "9e8f0cf8-e670-4b5e-b2bc-73e061e3184c";
  enum : int {
    // Slots 61 to 67. get_CookieManager (66) is the way to the cookie interfaces, and
    // get_Environment (67) leads back to the environment that made the page.
    add_WebResourceResponseReceived = ICoreWebView2::kCount,
    remove_WebResourceResponseReceived,
    NavigateWithWebResourceRequest,
    add_DOMContentLoaded,
    remove_DOMContentLoaded,
    get_CookieManager,
    get_Environment,
    kCount
  };
};
static_assert(ICoreWebView2_2::kCount == 3 + 65);

// 3: TrySuspend, Resume, get_IsSuspended, Set/ClearVirtualHostNameToFolderMapping.
struct ICoreWebView2_3 {
  // A place holder for five methods: it moves the count from 68 to 73 so that version 4 starts at
  // the right slot. The methods have no names here and cannot be called through this header.
  enum : int { kCount = ICoreWebView2_2::kCount + 5 };
};
static_assert(ICoreWebView2_3::kCount == 3 + 70);

struct ICoreWebView2_4 {
  static constexpr std::string_view kIID = "20d02d59-6df2-42dc-bd06-f98a694b1302";
  enum : int {
    // Slots 73 to 76, which depend on the five uncalled methods of version 3 being counted.
    add_FrameCreated = ICoreWebView2_3::kCount,
    remove_FrameCreated,
    add_DownloadStarting,
    remove_DownloadStarting,
    kCount
  };
};
static_assert(ICoreWebView2_4::kCount == 3 + 74);

// 5: add/remove_ClientCertificateRequested; 6: OpenTaskManagerWindow; 7: PrintToPdf.
struct ICoreWebView2_7 {
  // Versions 5 and 6 add 2 + 1 = 3 slots, so PrintToPdf is 77 + 3 = 80.
  enum : int { PrintToPdf = ICoreWebView2_4::kCount + 3, kCount };
};
static_assert(ICoreWebView2_7::kCount == 3 + 78);

struct ICoreWebView2_8 {
  static constexpr std::string_view kIID = "e9632730-6e1e-43ab-b7b8-7b2c9e62e094";
  enum : int {
    // Slots 81 to 87, two events and the state behind each. Muting can be set, but whether audio
    // is playing can only be read, so that property has no put.
    add_IsMutedChanged = ICoreWebView2_7::kCount,
    remove_IsMutedChanged,
    get_IsMuted,
    put_IsMuted,
    add_IsDocumentPlayingAudioChanged,
    remove_IsDocumentPlayingAudioChanged,
    get_IsDocumentPlayingAudio,
    kCount
  };
};
static_assert(ICoreWebView2_8::kCount == 3 + 85);

// 9: the default download dialog, nine methods.
struct ICoreWebView2_9 {
  // Counted only: 88 + 9 = 97, where version 10 begins.
  enum : int { kCount = ICoreWebView2_8::kCount + 9 };
};
static_assert(ICoreWebView2_9::kCount == 3 + 94);

struct ICoreWebView2_10 {
  static constexpr std::string_view kIID = "b1690564-6f5a-4983-8e48-31d1143fecdb";
  enum : int {
    // Slots 97 and 98; the handler's arguments use
    // ICoreWebView2BasicAuthenticationRequestedEventArgs.
    add_BasicAuthenticationRequested = ICoreWebView2_9::kCount,
    remove_BasicAuthenticationRequested,
    kCount
  };
};
static_assert(ICoreWebView2_10::kCount == 3 + 96);

struct ICoreWebView2_11 {
  static constexpr std::string_view kIID = "0be78e56-c193-4051-b943-23b460c08bdb";
  enum : int {
    // Slot 99. It is a separate method from CallDevToolsProtocolMethod at 36, taking a session id
    // as well.
    CallDevToolsProtocolMethodForSession = ICoreWebView2_10::kCount,
    add_ContextMenuRequested,
    remove_ContextMenuRequested,
    kCount
  };
};
static_assert(ICoreWebView2_11::kCount == 3 + 99);

// 12: add/remove_StatusBarTextChanged, get_StatusBarText.
struct ICoreWebView2_13 {
  static constexpr std::string_view kIID = "f75f09a8-667e-4983-88d6-c8773f315e84";
  // The three methods of version 12 fill 102 to 104, which puts get_Profile at 105.
  enum : int { get_Profile = ICoreWebView2_11::kCount + 3, kCount };
};
static_assert(ICoreWebView2_13::kCount == 3 + 103);

struct ICoreWebView2_14 {
  static constexpr std::string_view kIID = "6daa4f10-4a90-4753-8898-77c5df534165";
  enum : int {
    // Slots 106 to 108. The third clears the choices remembered from earlier certificate errors,
    // so the event can be raised again for the same server.
    add_ServerCertificateErrorDetected = ICoreWebView2_13::kCount,
    remove_ServerCertificateErrorDetected,
    ClearServerCertificateErrorActions,
    kCount
  };
};
// The end of the chain: 109 slots, reached by adding up every version before it. An error in any
// skipped count would shift all that follows.
static_assert(ICoreWebView2_14::kCount == 3 + 106);

// ---- settings -----------------------------------------------------------------------------

struct ICoreWebView2Settings {
  static constexpr std::string_view kIID = "e562e4f0-d7fa-43ac-8d71-c05150499f00";
  enum : int {
    // Nine properties, get then put, at slots 3 to 20. Each get is therefore odd and its put the
    // even number after it, as with get_AreDevToolsEnabled at 11 and its put at 12.
    get_IsScriptEnabled = IUnknownSlots::kCount,
    put_IsScriptEnabled,
    get_IsWebMessageEnabled,
    put_IsWebMessageEnabled,
    get_AreDefaultScriptDialogsEnabled,
    put_AreDefaultScriptDialogsEnabled,
    get_IsStatusBarEnabled,
    put_IsStatusBarEnabled,
    get_AreDevToolsEnabled,
    put_AreDevToolsEnabled,
    get_AreDefaultContextMenusEnabled,
    put_AreDefaultContextMenusEnabled,
    get_AreHostObjectsAllowed,
    put_AreHostObjectsAllowed,
    get_IsZoomControlEnabled,
    put_IsZoomControlEnabled,
    get_IsBuiltInErrorPageEnabled,
    put_IsBuiltInErrorPageEnabled,
    kCount
  };
};
static_assert(ICoreWebView2Settings::kCount == 3 + 18);

struct ICoreWebView2Settings2 {
  static constexpr std::string_view kIID = "ee9a0f68-f46c-4e32-ac23-ef8cac224d2a";
  // Slots 21 and 22, directly after the base's last put.
  enum : int { get_UserAgent = ICoreWebView2Settings::kCount, put_UserAgent, kCount };
};
static_assert(ICoreWebView2Settings2::kCount == 3 + 20);

struct ICoreWebView2Settings3 {
  static constexpr std::string_view kIID = "fdb5ab74-af33-4854-84f0-0a631deb5eba";
  enum : int {
    // Slots 23 and 24.
    get_AreBrowserAcceleratorKeysEnabled = ICoreWebView2Settings2::kCount,
    put_AreBrowserAcceleratorKeysEnabled,
    kCount
  };
};
static_assert(ICoreWebView2Settings3::kCount == 3 + 22);

// 4: password autosave and general autofill, get and put each.
struct ICoreWebView2Settings5 {
  static constexpr std::string_view kIID = "183e7052-1d03-43a0-ab99-98e043b66b39";
  enum : int {
    // The four skipped methods of version 4 take 25 to 28, so this pair is 29 and 30.
    get_IsPinchZoomEnabled = ICoreWebView2Settings3::kCount + 4,
    put_IsPinchZoomEnabled,
    kCount
  };
};
static_assert(ICoreWebView2Settings5::kCount == 3 + 28);

struct ICoreWebView2Settings6 {
  static constexpr std::string_view kIID = "11cb3acd-9bc8-43b8-83bf-f40753714f87";
  enum : int {
    // Slots 31 and 32, which makes 33 in all: 3 plus fifteen properties and two skipped ones at
    // two methods each, minus none left over.
    get_IsSwipeNavigationEnabled = ICoreWebView2Settings5::kCount,
    put_IsSwipeNavigationEnabled,
    kCount
  };
};
static_assert(ICoreWebView2Settings6::kCount == 3 + 30);

// ---- event arguments ----------------------------------------------------------------------

struct ICoreWebView2NavigationStartingEventArgs {
  enum : int {
    // Starts at slot 3. There is no kIID because the object arrives as the second argument of
    // Invoke and needs no query.
    get_Uri = IUnknownSlots::kCount,
    get_IsUserInitiated,
    get_IsRedirected,
    get_RequestHeaders,
    get_Cancel,
    // Slot 8. It takes effect for the navigation being announced, so it has to be set before the
    // handler returns.
    put_Cancel,
    // Slot 9 here, but 4 in the content-loading arguments and 5 in the completed ones. The same
    // name has a different index in each, so it must be taken from the struct that fits the
    // object.
    get_NavigationId,
    kCount
  };
};
static_assert(ICoreWebView2NavigationStartingEventArgs::kCount == 3 + 7);

// 2: get/put_AdditionalAllowedFrameAncestors.
struct ICoreWebView2NavigationStartingEventArgs3 {
  static constexpr std::string_view kIID = "ddffe494-4942-4bd2-ab73-a5af28ed5fdb";
  // The two skipped methods of version 2 are slots 10 and 11, which makes this 12. Unlike the base
  // it needs an identifier, as an older runtime may not offer it.
  enum : int { get_NavigationKind = ICoreWebView2NavigationStartingEventArgs::kCount + 2, kCount };
};
static_assert(ICoreWebView2NavigationStartingEventArgs3::kCount == 3 + 10);

struct ICoreWebView2ContentLoadingEventArgs {
  // Slots 3 and 4; the navigation id ties this event to the starting and completed ones of the
  // same navigation.
  enum : int { get_IsErrorPage = IUnknownSlots::kCount, get_NavigationId, kCount };
};
static_assert(ICoreWebView2ContentLoadingEventArgs::kCount == 3 + 2);

struct ICoreWebView2NavigationCompletedEventArgs {
  enum : int {
    get_IsSuccess = IUnknownSlots::kCount,
    // Slot 4. It explains a failure, so it is of use when get_IsSuccess gave false.
    get_WebErrorStatus,
    get_NavigationId,
    kCount
  };
};
static_assert(ICoreWebView2NavigationCompletedEventArgs::kCount == 3 + 3);

struct ICoreWebView2WebMessageReceivedEventArgs {
  enum : int {
    get_Source = IUnknownSlots::kCount,
    get_WebMessageAsJson,
    // Slot 5. It returns an error when the page posted something other than a string, so a caller
    // must be ready to fall back to get_WebMessageAsJson.
    TryGetWebMessageAsString,
    kCount
  };
};
static_assert(ICoreWebView2WebMessageReceivedEventArgs::kCount == 3 + 3);

struct ICoreWebView2WebMessageReceivedEventArgs2 {
  static constexpr std::string_view kIID = "06fc7ab7-c90c-4297-9389-33ca01cf6d5e";
  // Slot 6. The objects posted along with the message come from here as a collection view.
  enum : int { get_AdditionalObjects = ICoreWebView2WebMessageReceivedEventArgs::kCount, kCount };
};
static_assert(ICoreWebView2WebMessageReceivedEventArgs2::kCount == 3 + 4);

struct ICoreWebView2ObjectCollectionView {
  // Indexes run from 0 to get_Count - 1. An entry comes back as a plain IUnknown, so its real
  // interface has to be asked for.
  enum : int { get_Count = IUnknownSlots::kCount, GetValueAtIndex, kCount };
};
static_assert(ICoreWebView2ObjectCollectionView::kCount == 3 + 2);

struct ICoreWebView2File {
  // Used to find out whether an entry of the collection is a file; other kinds of object refuse
  // the query.
  static constexpr std::string_view kIID = "f2c19559-6bc1-4583-a757-90021be9afec";
  enum : int { get_Path = IUnknownSlots::kCount, kCount };
};
static_assert(ICoreWebView2File::kCount == 3 + 1);

struct ICoreWebView2ProcessFailedEventArgs {
  // Just one slot, 3; its values are the kProcessFailed constants at the end of this header.
  enum : int { get_ProcessFailedKind = IUnknownSlots::kCount, kCount };
};
static_assert(ICoreWebView2ProcessFailedEventArgs::kCount == 3 + 1);

struct ICoreWebView2AcceleratorKeyPressedEventArgs {
  enum : int {
    // Slots 3 to 8. The kind tells a press from a release and a system key from a plain one, so it
    // has to be looked at along with the virtual key.
    get_KeyEventKind = IUnknownSlots::kCount,
    get_VirtualKey,
    get_KeyEventLParam,
    get_PhysicalKeyStatus,
    get_Handled,
    // Slot 8. Setting it keeps the key from the page.
    put_Handled,
    kCount
  };
};
static_assert(ICoreWebView2AcceleratorKeyPressedEventArgs::kCount == 3 + 6);

struct ICoreWebView2NewWindowRequestedEventArgs {
  enum : int {
    get_Uri = IUnknownSlots::kCount,
    // The put comes before the get in this interface: put_NewWindow is 4 and get_NewWindow 5, and
    // likewise Handled at 6 and 7. Putting them in the usual order would swap a read and a write.
    put_NewWindow,
    get_NewWindow,
    put_Handled,
    get_Handled,
    get_IsUserInitiated,
    // Slot 9. It lets the decision be made after the handler has returned, with the request held
    // until the deferral's Complete is called.
    GetDeferral,
    get_WindowFeatures,
    kCount
  };
};
static_assert(ICoreWebView2NewWindowRequestedEventArgs::kCount == 3 + 8);

struct ICoreWebView2PermissionRequestedEventArgs {
  enum : int {
    get_Uri = IUnknownSlots::kCount,
    get_PermissionKind,
    get_IsUserInitiated,
    get_State,
    // Slot 7, taking one of the kPermissionState constants. Left unset, the state stays at the
    // default and the engine decides.
    put_State,
    GetDeferral,
    kCount
  };
};
static_assert(ICoreWebView2PermissionRequestedEventArgs::kCount == 3 + 6);

struct ICoreWebView2DownloadStartingEventArgs {
  enum : int {
    // Slot 3. The operation outlives these arguments, so progress has to be followed on it and not
    // here.
    get_DownloadOperation = IUnknownSlots::kCount,
    get_Cancel,
    put_Cancel,
    get_ResultFilePath,
    // Slot 7, after its get at 6; the path is chosen before the download goes on, so it is set
    // here and only read on the operation.
    put_ResultFilePath,
    get_Handled,
    put_Handled,
    GetDeferral,
    kCount
  };
};
static_assert(ICoreWebView2DownloadStartingEventArgs::kCount == 3 + 8);

// The first fifteen slots agree with a published binding; the last four follow the reference.
struct ICoreWebView2DownloadOperation {
  enum : int {
    // The three events take slots 3 to 8, the readable values 9 to 17, and the calls that act on
    // the download 18 to 20, with get_CanResume last at 21.
    add_BytesReceivedChanged = IUnknownSlots::kCount,
    remove_BytesReceivedChanged,
    add_EstimatedEndTimeChanged,
    remove_EstimatedEndTimeChanged,
    add_StateChanged,
    remove_StateChanged,
    get_Uri,
    get_ContentDisposition,
    get_MimeType,
    get_TotalBytesToReceive,
    get_BytesReceived,
    get_EstimatedEndTime,
    get_ResultFilePath,
    get_State,
    // Slot 17. It gives the reason behind an interrupted state, so get_State (16) has to be read
    // with it.
    get_InterruptReason,
    Cancel,
    Pause,
    Resume,
    get_CanResume,
    kCount
  };
};
static_assert(ICoreWebView2DownloadOperation::kCount == 3 + 19);

struct ICoreWebView2Deferral {
  // Slot 3. Each deferral taken from GetDeferral needs this call, or the event it belongs to stays
  // open.
  enum : int { Complete = IUnknownSlots::kCount, kCount };
};
static_assert(ICoreWebView2Deferral::kCount == 3 + 1);

// ---- requests and responses ---------------------------------------------------------------

struct ICoreWebView2WebResourceRequestedEventArgs {
  enum : int {
    get_Request = IUnknownSlots::kCount,
    get_Response,
    // Slot 5. A response set here replaces the network's answer, and with none set the request
    // goes on as usual.
    put_Response,
    GetDeferral,
    get_ResourceContext,
    kCount
  };
};
static_assert(ICoreWebView2WebResourceRequestedEventArgs::kCount == 3 + 5);

struct ICoreWebView2WebResourceRequest {
  enum : int {
    // Get and put alternate for the address, method and content at 3 to 8. The headers at 9 have
    // no put, because they are changed through the headers object itself.
    get_Uri = IUnknownSlots::kCount,
    put_Uri,
    get_Method,
    put_Method,
    get_Content,
    put_Content,
    get_Headers,
    kCount
  };
};
static_assert(ICoreWebView2WebResourceRequest::kCount == 3 + 7);

struct ICoreWebView2WebResourceResponse {
  enum : int {
    // Content again comes as a stream with get and put at 3 and 4. The headers at 5 are read-only,
    // and that moves the status code to 6 and 7.
    get_Content = IUnknownSlots::kCount,
    put_Content,
    get_Headers,
    get_StatusCode,
    put_StatusCode,
    get_ReasonPhrase,
    put_ReasonPhrase,
    kCount
  };
};
static_assert(ICoreWebView2WebResourceResponse::kCount == 3 + 7);

struct ICoreWebView2HttpRequestHeaders {
  enum : int {
    // Slots 3 to 8. GetHeader gives one value while GetHeaders gives an iterator over those of a
    // single name, and GetIterator walks them all.
    GetHeader = IUnknownSlots::kCount,
    GetHeaders,
    Contains,
    SetHeader,
    RemoveHeader,
    GetIterator,
    kCount
  };
};
static_assert(ICoreWebView2HttpRequestHeaders::kCount == 3 + 6);

struct ICoreWebView2HttpHeadersCollectionIterator {
  // Slots 3, 4 and 5, though not in calling order: get_HasCurrentHeader has to be true before
  // GetCurrentHeader is called, and MoveNext then steps on.
  enum : int { GetCurrentHeader = IUnknownSlots::kCount, get_HasCurrentHeader, MoveNext, kCount };
};
static_assert(ICoreWebView2HttpHeadersCollectionIterator::kCount == 3 + 3);

// ---- authentication and certificate errors ---------------------------------------------
// Slot orders agree with a published binding of these interfaces; event arguments are passed as
// the interface itself, so no identifier is needed.

struct ICoreWebView2BasicAuthenticationRequestedEventArgs {
  enum : int {
    get_Uri = IUnknownSlots::kCount,
    get_Challenge,
    // Slot 5. There is no put for the response: the handler gets this object and writes the user
    // name and password into it.
    get_Response,
    get_Cancel,
    put_Cancel,
    GetDeferral,
    kCount
  };
};
static_assert(ICoreWebView2BasicAuthenticationRequestedEventArgs::kCount == 3 + 6);

struct ICoreWebView2BasicAuthenticationResponse {
  // Slots 3 to 6; the two puts, at 4 and 6, carry the host's answer.
  enum : int { get_UserName = IUnknownSlots::kCount, put_UserName, get_Password, put_Password, kCount };
};
static_assert(ICoreWebView2BasicAuthenticationResponse::kCount == 3 + 4);

struct ICoreWebView2ServerCertificateErrorDetectedEventArgs {
  enum : int {
    get_ErrorStatus = IUnknownSlots::kCount,
    get_RequestUri,
    get_ServerCertificate,
    get_Action,
    // Slot 7, after its get at 6, which is the same place as put_Cancel in the basic
    // authentication arguments. With GetDeferral at 8 in both, the two differ in meaning and not
    // in shape.
    put_Action,
    GetDeferral,
    kCount
  };
};
static_assert(ICoreWebView2ServerCertificateErrorDetectedEventArgs::kCount == 3 + 6);

struct ICoreWebView2Certificate {
  enum : int {
    // Eight read-only values at 3 to 10. ToPemEncoding (9) gives this certificate alone, and the
    // chain of issuers has its own slot, 10.
    get_Subject = IUnknownSlots::kCount,
    get_Issuer,
    get_ValidFrom,
    get_ValidTo,
    get_DerEncodedSerialNumber,
    get_DisplayName,
    ToPemEncoding,
    get_PemEncodedIssuerCertificateChain,
    kCount
  };
};
static_assert(ICoreWebView2Certificate::kCount == 3 + 8);

// Zero is the allowing value, so a zero-initialised action means allow and not an absent choice.
inline constexpr int32_t kServerCertificateErrorActionAlwaysAllow = 0;

// ---- cookies -----------------------------------------------------------------------------
// Slot orders agree with a published binding of these interfaces.

struct ICoreWebView2CookieManager {
  enum : int {
    // Slots 3 to 10. A cookie made here or by CopyCookie is just an object until AddOrUpdateCookie
    // (6) stores it.
    CreateCookie = IUnknownSlots::kCount,
    CopyCookie,
    // Slot 5, answered through a completion handler with a cookie list.
    GetCookies,
    AddOrUpdateCookie,
    DeleteCookie,
    DeleteCookies,
    DeleteCookiesWithDomainAndPath,
    DeleteAllCookies,
    kCount
  };
};
static_assert(ICoreWebView2CookieManager::kCount == 3 + 8);

struct ICoreWebView2Cookie {
  enum : int {
    // Name, domain and path, at 3, 6 and 7, have no put, as they identify the cookie; another
    // identity takes a new one from CreateCookie. The missing puts also mean that get and put do
    // not alternate evenly.
    get_Name = IUnknownSlots::kCount,
    get_Value,
    put_Value,
    get_Domain,
    get_Path,
    get_Expires,
    put_Expires,
    get_IsHttpOnly,
    put_IsHttpOnly,
    get_SameSite,
    put_SameSite,
    get_IsSecure,
    put_IsSecure,
    get_IsSession,
    kCount
  };
};
static_assert(ICoreWebView2Cookie::kCount == 3 + 14);

struct ICoreWebView2CookieList {
  // The same two slots as the object collection view, 3 and 4, but the entries are cookies and
  // need no query.
  enum : int { get_Count = IUnknownSlots::kCount, GetValueAtIndex, kCount };
};
static_assert(ICoreWebView2CookieList::kCount == 3 + 2);

// ---- profiles ----------------------------------------------------------------------------

struct ICoreWebView2Profile {
  enum : int {
    // The first three values are fixed once the profile exists and have just a get, at 3 to 5. The
    // download folder and colour scheme follow in pairs at 6 to 9.
    get_ProfileName = IUnknownSlots::kCount,
    get_IsInPrivateModeEnabled,
    get_ProfilePath,
    get_DefaultDownloadFolderPath,
    put_DefaultDownloadFolderPath,
    get_PreferredColorScheme,
    put_PreferredColorScheme,
    kCount
  };
};
static_assert(ICoreWebView2Profile::kCount == 3 + 7);

// A runtime without it answers "needs a newer WebView2 Runtime".
struct ICoreWebView2Profile2 {
  static constexpr std::string_view kIID = "fa740d4b-5eae-4344-a8ad-74be31925397";
  enum : int {
    // Slots 10 to 12. The first takes the kinds of data to clear, the second adds a time range,
    // and the third clears everything.
    ClearBrowsingData = ICoreWebView2Profile::kCount,
    ClearBrowsingDataInTimeRange,
    ClearBrowsingDataAll,
    kCount
  };
};
static_assert(ICoreWebView2Profile2::kCount == 3 + 10);

// ---- context menus ------------------------------------------------------------------------
// Slot orders agree with a published binding of these interfaces.

struct ICoreWebView2ContextMenuRequestedEventArgs {
  enum : int {
    get_MenuItems = IUnknownSlots::kCount,
    get_ContextMenuTarget,
    get_Location,
    // Here too the put comes first: put_SelectedCommandId is 6 and its get 7, then put_Handled 8
    // and its get 9.
    put_SelectedCommandId,
    get_SelectedCommandId,
    put_Handled,
    get_Handled,
    GetDeferral,
    kCount
  };
};
static_assert(ICoreWebView2ContextMenuRequestedEventArgs::kCount == 3 + 8);

struct ICoreWebView2ContextMenuItemCollection {
  enum : int {
    // Slots 3 to 6. Removing or inserting an entry shifts the indexes after it, so a loop that
    // removes should run from the last entry down.
    get_Count = IUnknownSlots::kCount,
    GetValueAtIndex,
    RemoveValueAtIndex,
    InsertValueAtIndex,
    kCount
  };
};
static_assert(ICoreWebView2ContextMenuItemCollection::kCount == 3 + 4);

struct ICoreWebView2ContextMenuItem {
  enum : int {
    get_Name = IUnknownSlots::kCount,
    get_Label,
    get_CommandId,
    get_ShortcutKeyDescription,
    get_Icon,
    get_Kind,
    // Slots 9 to 12 hold put before get for both states, against the usual order.
    put_IsEnabled,
    get_IsEnabled,
    put_IsChecked,
    get_IsChecked,
    // Slot 13. It gives another item collection, so a submenu is walked with the same slots as the
    // menu above it.
    get_Children,
    add_CustomItemSelected,
    remove_CustomItemSelected,
    kCount
  };
};
static_assert(ICoreWebView2ContextMenuItem::kCount == 3 + 13);

struct ICoreWebView2ContextMenuTarget {
  enum : int {
    get_Kind = IUnknownSlots::kCount,
    get_IsEditable,
    get_IsRequestedForMainFrame,
    get_PageUri,
    get_FrameUri,
    // Slots 8 to 15 are four pairs, a flag and then its value; the flag tells whether the value is
    // there to be read.
    get_HasLinkUri,
    get_LinkUri,
    get_HasLinkText,
    get_LinkText,
    get_HasSourceUri,
    get_SourceUri,
    get_HasSelection,
    get_SelectionText,
    kCount
  };
};
static_assert(ICoreWebView2ContextMenuTarget::kCount == 3 + 13);

// ---- constants ----------------------------------------------------------------------------

// The client library's entry point, exported by name.
inline constexpr std::string_view kCreateEnvironmentExport =
    "CreateWebViewEnvironmentWithOptionsInternal";
// The loader's entry point, when a loader library ships beside the program.
inline constexpr std::string_view kLoaderExport = "CreateCoreWebView2EnvironmentWithOptions";

// Zero matches every kind of resource, while 1 limits a filter to documents.
inline constexpr int32_t kWebResourceContextAll = 0;
inline constexpr int32_t kWebResourceContextDocument = 1;
// Used both ways: given to MoveFocus at slot 12 of the controller, and read through get_Reason
// when focus leaves the page.
inline constexpr int32_t kMoveFocusReasonProgrammatic = 0;
inline constexpr int32_t kMoveFocusReasonNext = 1;
inline constexpr int32_t kMoveFocusReasonPrevious = 2;
// Lets a navigation that was stopped be told apart from one that failed to load.
inline constexpr int32_t kWebErrorStatusOperationCanceled = 14;
// Zero is a real kind, so a zero-initialised variable reads as a reload when get_NavigationKind
// fails; the HRESULT has to be checked first.
inline constexpr int32_t kNavigationKindReload = 0;
inline constexpr int32_t kNavigationKindBackOrForward = 1;
inline constexpr int32_t kNavigationKindNewDocument = 2;
// The kinds differ in what is lost: 0 means the whole browser process is gone, 1 the page's
// renderer, 2 a renderer that still runs but does not answer, and 3 a frame's renderer.
inline constexpr int32_t kProcessFailedBrowserExited = 0;
inline constexpr int32_t kProcessFailedRenderExited = 1;
inline constexpr int32_t kProcessFailedRenderUnresponsive = 2;
inline constexpr int32_t kProcessFailedFrameRenderExited = 3;
// Zero leaves the choice to the engine, so an explicit refusal has to be written as 2.
inline constexpr int32_t kPermissionStateDefault = 0;
inline constexpr int32_t kPermissionStateAllow = 1;
inline constexpr int32_t kPermissionStateDeny = 2;
// The image format argument of CapturePreview.
inline constexpr int32_t kCapturePreviewImageFormatPNG = 0;

// ERROR_INVALID_STATE (5023) as an HRESULT: controller creation that no retry can mend.
inline constexpr uint32_t kInvalidStateHRESULT = 0x8007139F;

}  // namespace vexo::webview2

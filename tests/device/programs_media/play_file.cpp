// A small device program: plays the file named on its command line through
// the media graph and quits when the graph reports the end of the file.
#include <device/device.h>

namespace {

constexpr UINT kGraphMessage = 0x8001;
IMediaEventEx* gEvents = nullptr;

LRESULT windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) PostQuitMessage(1);  // closed (--until) before the end
  if (message != kGraphMessage) return DefWindowProcW(window, message, wParam, lParam);
  LONG code = 0;
  LONG_PTR first = 0, second = 0;
  while (gEvents->GetEvent(&code, &first, &second, 0) == S_OK) {
    gEvents->FreeEventParams(code, first, second);
    if (code == EC_COMPLETE) PostQuitMessage(0);
  }
  return 0;
}

}  // namespace

int WinMain(HINSTANCE instance, HINSTANCE, LPWSTR commandLine, int) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = windowProc;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = L"PlayFile";
  RegisterClassW(&windowClass);
  HWND window = CreateWindowExW(0, L"PlayFile", L"PlayFile", WS_POPUP | WS_VISIBLE, 0, 0, 480, 800, nullptr,
                                nullptr, instance, nullptr);
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  IGraphBuilder* builder = nullptr;
  IMediaControl* control = nullptr;
  if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC, IID_IGraphBuilder,
                              reinterpret_cast<void**>(&builder))))
    return 3;
  builder->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
  builder->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&gEvents));
  gEvents->SetNotifyWindow(reinterpret_cast<OAHWND>(window), LONG(kGraphMessage), 0);
  if (FAILED(builder->RenderFile(commandLine, nullptr))) return 4;
  control->Run();
  MSG message{};
  for (;;) {
    if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) continue;  // an empty poll waits a little
    if (message.message == WM_QUIT) break;
    DispatchMessageW(&message);
  }
  gEvents->SetNotifyWindow(0, 0, 0);
  gEvents->Release();
  control->Release();
  builder->Release();
  CoUninitialize();
  return 0;
}

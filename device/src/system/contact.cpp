// The device's contact object: a reference-counted record of one birthday.
#include <device/contacts.h>

#include <cstdio>
#include <string>

#include "core/api_call.h"

namespace {

// Wraps one date in a COM object that frees itself. createContact returns it with one reference
// that the caller owns; a successful QueryInterface or an AddRef adds one, and the Release that
// reaches zero deletes it. The type-information methods and Invoke answer E_NOTIMPL, so the date
// is read through get_Birthday.
class Contact final : public IContact {
 public:
  explicit Contact(DATE birthday) : birthday_(birthday) {}

  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!(iid == IID_IUnknown || iid == IID_IContact)) return E_NOINTERFACE;
    *object = static_cast<IContact*>(this);
    ++references_;
    return S_OK;
  }
  ULONG AddRef() override { return ++references_; }
  ULONG Release() override {
    // The count is copied because references_ no longer exists once the object is deleted.
    ULONG count = --references_;
    if (count == 0) delete this;
    return count;
  }

  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPWSTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

  HRESULT get_Birthday(DATE* birthday) override {
    return device::api::call(
        "get_Birthday",
        [&](HRESULT result) {
          // Reads the stored date, not the out pointer, and adds it to the trace only on success.
          return device::hresult(result) + (SUCCEEDED(result) ? " " + device::dateText(birthday_) : "");
        },
        [&] {
          if (!birthday) return E_POINTER;
          *birthday = birthday_;
          return S_OK;
        },
        device::api::noArgs);
  }

 private:
  ~Contact() override = default;
  DATE birthday_;
  ULONG references_ = 1;
};

}  // namespace

namespace device {
IContact* createContact(DATE birthday) {
  return new Contact(birthday);
}
}  // namespace device

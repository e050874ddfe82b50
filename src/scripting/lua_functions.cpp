/*
 * Defines the table that turns a script's source event number into a source tag, and builds and
 * tears down the library object. Each construction makes the new object the one native functions
 * emit through and starts a worker thread for still images. Import and copy requests reach that
 * worker through queued signals, and its variable writes come back as this object's own signals.
 * Destruction stops the thread before deleting the worker, then hands the emitting role to the
 * latest surviving object.
 */
#include "scripting/lua_functions.h"

#include "scripting/resize_image_treatment.h"

#include "vars/var_sources.h"

#include <QMetaType>

// Order matters: a script's number indexes this list, so 0 gives SRC_INIT_REF and 13 gives
// SRC_COM_KPL_REF.
const QList<T_VAR_EVT_SRC> TAB_ENUM_VAR_EVT_SRC_TO_T_VAR_EVT_SRC{
    SRC_INIT_REF,
    SRC_INTERNAL_REF,
    SRC_MEM_REF,
    SRC_EXTERN_REF,
    SRC_DEBUG_REF,
    SRC_COM_DIESE_INTERN_REF,
    SRC_COM_DIESE_EXTERN_REF,
    SRC_COM_INTERN_REF,
    SRC_COM_REQUEST_INTERN_REF,
    SRC_COM_IGNORE_REF,
    SRC_COM_FACTORY_REF,
    SRC_COM_FAV_REF,
    SRC_COM_RESET_REF,
    SRC_COM_KPL_REF,
};

QList<CLASS_LUA_FUNCTIONS*> CLASS_LUA_FUNCTIONS::m_livingLibraries;
CLASS_LUA_FUNCTIONS* CLASS_LUA_FUNCTIONS::m_pLuaFunctions = nullptr;

CLASS_LUA_FUNCTIONS::CLASS_LUA_FUNCTIONS() : QObject(nullptr)
{
  m_livingLibraries.append(this);
  m_pLuaFunctions = this;

  // The still-image worker's variable writes come back to the main thread through queued
  // signals carrying these types.
  qRegisterMetaType<std::vector<unsigned int>>("std::vector<DWord>");
  qRegisterMetaType<std::vector<unsigned int>>("std::vector<unsigned int>");
  qRegisterMetaType<T_VAR_EVT_SRC>("T_VAR_EVT_SRC");

  m_imageWorker = new CLASS_QEL_RESIZE_IMAGE_TREATMENT();
  m_imageWorker->moveToThread(&m_workerThread);
  connect(this, &CLASS_LUA_FUNCTIONS::SIGNAL_ImportQELFrame, m_imageWorker,
          &CLASS_QEL_RESIZE_IMAGE_TREATMENT::SLOT_ImportImage, Qt::QueuedConnection);
  connect(this, &CLASS_LUA_FUNCTIONS::SIGNAL_CopyQELImage, m_imageWorker,
          &CLASS_QEL_RESIZE_IMAGE_TREATMENT::SLOT_CopyFile, Qt::QueuedConnection);
  // Signal-to-signal forwarding, queued to this object's thread, so receivers of
  // signal_SetVarValue see worker writes on the main thread.
  connect(m_imageWorker, &CLASS_QEL_RESIZE_IMAGE_TREATMENT::SIGNAL_SetVarValue, this,
          &CLASS_LUA_FUNCTIONS::signal_SetVarValue, Qt::QueuedConnection);
  connect(m_imageWorker, &CLASS_QEL_RESIZE_IMAGE_TREATMENT::SIGNAL_SetVarMatrixValue, this,
          &CLASS_LUA_FUNCTIONS::signal_SetVarMatrixValue, Qt::QueuedConnection);

  m_workerThread.start(QThread::InheritPriority);
}

CLASS_LUA_FUNCTIONS::~CLASS_LUA_FUNCTIONS()
{
  // The thread must end before the delete, or the worker could be destroyed while one of its slots
  // still runs.
  m_workerThread.quit();
  m_workerThread.wait();
  delete m_imageWorker;

  m_livingLibraries.removeOne(this);
  if (m_pLuaFunctions == this)
    m_pLuaFunctions = m_livingLibraries.isEmpty() ? nullptr : m_livingLibraries.last();
}

@echo off
rem Names this folder as the installation folder of the Ivorel plug-in
rem (registry value InstallPath under HKEY_CURRENT_USER\Software\Kalvo\Ivorel).
rem Run it once after unpacking, and again after moving the folder.
reg add "HKCU\Software\Kalvo\Ivorel" /v InstallPath /t REG_SZ /d "%~dp0\" /f
if errorlevel 1 (
  echo Could not write InstallPath.
  exit /b 1
)
echo InstallPath is now %~dp0
